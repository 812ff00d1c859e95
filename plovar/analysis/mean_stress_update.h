#pragma once
// Nodal mean stress from the solution.

namespace plovar {

struct SolverState;

// smean of corner node j = the mean-stress unknown 2*nnod + j; every mid-side node then takes
// the mean of the two corners it lies between (element by element).
void MeanStressUpdate(SolverState& s);

}  // namespace plovar
