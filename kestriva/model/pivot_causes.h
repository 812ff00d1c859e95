#pragma once
// The values of a run that a zero pivot of the stiffness most often comes from.

#include <string>

#include "kestriva/model/model.h"

namespace kestriva {

// "a zero pivot or a nearly singular system here most likely comes from the material values E1 = ..
// MPa, Et1 = .. MPa, E2 = .. MPa, Et2 = .. MPa (moduli far apart or a falling hardening line ...),
// geometry hLayer1 = .. mm, hLayer2 = .. mm, Width = .. mm (flat elements), alpha = .. degrees":
// named by a stop inside a step, so that a user sees which input to look at.
std::string LikelyPivotCauses(const Model& model);

}  // namespace kestriva
