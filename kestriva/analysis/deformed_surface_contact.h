#pragma once
// The contact rule of the axisymmetric formulation: the indenter against the CURRENT positions
// of the top nodes (generated position + displacement), frictionless sliding on its surface,
// and loading steps cut at the depths where free nodes meet it.

#include "kestriva/analysis/contact_rule.h"

namespace kestriva {

// A contact event is located within this fraction of the depth change of the step.
inline constexpr double kEventTolerance = 1.0e-3;

// Place: a contact node (code 10 held by FaceHold) is held on the surface at the point nearest
// to its current position, its normal displacement prescribed, its tangential one free; a top
// node not held is free (code 1); the axis node (code 9) under the surface keeps ux = 0 and the
// vertical push of the apex. Refresh holds the contact nodes again from their current positions.
// Advance solves at the step's depth with the contact set of the start; where free nodes have
// passed into the indenter, the step is cut at the depth where the first of them meets the
// surface (the gap interpolated linearly over the depth and re-solved until the depth moves by
// less than kEventTolerance of the step), that node joins the contact, and the step goes on from
// there. A node already inside at the start of a round (released under tension, or left inside
// by an unloading) joins at the step's depth; a node joins at most three times in a step.
// With Coulomb friction (Model::friction > 0) a node that joins sticks at the point where it
// meets the surface, which moves with the indenter; after each solve a stuck node whose
// tangential force exceeds friction times its normal push slips and carries that bound along the
// tangent, and a slipping node's force follows the bound, the placement solved again until the
// forces change by less than a thousandth (at most 30 solves). A node that slips stays slipping
// until it leaves the contact. Friction 0 takes none of these paths.
// Unload solves the step's increment; where a contact node stops pressing within it (its
// reaction, linear in the elastic increment, reaches zero), the increment is cut there and
// solved again, the node leaves the contact, and the rest of the increment follows. At the end
// every contact node that pulls leaves the contact (not the nodes after it in node order, as
// CheckContactR releases them).
const ContactRule& DeformedSurfaceContact();

}  // namespace kestriva
