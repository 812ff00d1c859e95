#pragma once
// Contact parameters of the contact-override variant.

#include "plovar/frame/solver_state.h"

namespace plovar {

// For every contact node: fric = 0.2 (single precision), pen = 4000, and xn, xt the node's
// position (single precision) along the normal and the tangent of its frame.
void ContactOverride(SolverState& s);

}  // namespace plovar
