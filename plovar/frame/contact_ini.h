#pragma once
// Contact geometry: contact-node records, contact sides with their frames and edge Jacobians,
// and the links between nodes, sides and elements.

#include <cstdint>

#include "plovar/frame/solver_state.h"

namespace plovar {

// Fills ncnod, icnod, cnod, ncside, cside and elside from kode, coord, vel, elnod, fric and the
// edge tables.
void ContactIni(SolverState& s);

// Codes 1, 5, 8, 9, 10, 11, 65, 69, 72, 73, 74, 75 make a node a contact node.
bool IsContactCode(std::int32_t code);

// Codes 9, 11, 73, 75 give a contact node a local frame.
bool IsFramedCode(std::int32_t code);

// u = (a1 - a2, b1 - b2) / |(a1 - a2, b1 - b2)|: the unit vector from Q = (a2, b2) to
// P = (a1, b1).
void UnitVec(double a1, double a2, double b1, double b2, double& u1, double& u2);

}  // namespace plovar
