#pragma once
// Load, contact area and mean contact stresses under the indenter.

#include "kestriva/model/model.h"

namespace kestriva {

// Smallest contact area: 1.0e-20 in single precision.
inline constexpr double kAreaFloor = 9.999999682655225e-21;

// Reads the contact nodes (code 9 or 10) in node order into contactList and sums over the rings
// between consecutive entries, dA = pi 2 r dx with r the mean radius: SiMean, EiMean = ring
// means of sigI, epsI over A (at least the floor). P, Ssr and F come from the run's formulation
// kernel: in the specified one F = A, Ssr = ring mean of sigY, P = 1000 sum sigY dA (mN); in the
// axisymmetric one from the reactions of the contact nodes and the contact radius.
// The list grows with the number of contact nodes.
void ContactForce(Model& model);

}  // namespace kestriva
