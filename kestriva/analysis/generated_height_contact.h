#pragma once
// The contact rule of the specified formulation: the indenter against the generated heights of
// the top nodes, stick contact, the contact set decided anew at every step.

#include "kestriva/analysis/contact_rule.h"

namespace kestriva {

// Place: every top node (code 1 or 10) whose generated height the indenter surface reaches
// (indenter_shape.h) becomes a contact node (code 10) with ux = 0 and uy = the height of the
// surface above it, every other one a free node (code 1); the axis node (code 9) under the
// surface gets the same ux, uy. Refresh does nothing; Advance places and solves once; Unload
// solves once and releases by CheckContactR.
const ContactRule& GeneratedHeightContact();

}  // namespace kestriva
