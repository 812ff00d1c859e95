#pragma once
// Sliding speeds of the contact nodes from the current velocities.

namespace plovar {

struct SolverState;

// vref of every contact-node record = speed of its node, or |v1| for codes 10 and 74.
void ContactSpeed(SolverState& s);

}  // namespace plovar
