#pragma once
// Forming stress and force of a step from the power balance.

namespace plovar {

struct SolverState;

// Sets res1 (forming stress) and res2 (forming force) from the deformation power over the
// elements and the friction power over the tool-contact sides, divided by the speed and the
// area of the reference circle of the nodes coded 10 or 74.
void PowerBalance(SolverState& s);

}  // namespace plovar
