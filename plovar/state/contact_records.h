#pragma once
// Contact records of a call: contact-node records, contact sides with their frames and edge
// Jacobians, and the links between nodes, sides and elements, built from the mesh; and the
// contact parameters of the contact-override variant.

#include <cstdint>

#include "plovar/state/solver_state.h"

namespace plovar {

// Fills ncnod, icnod, cnod, ncside, cside and elside from kode, coord, vel, elnod, fric and the
// edge tables.
void ContactIni(SolverState& s);

// Whether `code` makes a node a contact node (node_codes.h).
bool IsContactCode(std::int32_t code);

// Whether `code` gives a contact node a local frame (node_codes.h).
bool IsFramedCode(std::int32_t code);

// Components of a unit vector.
struct UnitVector {
  double u1 = 0.0;
  double u2 = 0.0;
};

// u = (a1 - a2, b1 - b2) / |(a1 - a2, b1 - b2)|: the unit vector from Q = (a2, b2) to
// P = (a1, b1).
UnitVector UnitVec(double a1, double a2, double b1, double b2);

// For every contact node: fric = 0.2 (single precision), pen = 4000, and xn, xt the node's
// position (single precision) along the normal and the tangent of its frame.
void ContactOverride(SolverState& s);

}  // namespace plovar
