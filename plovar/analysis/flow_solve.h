#pragma once
// One linear solution of the flow problem with the frontal solver.

namespace plovar {

struct SolverState;

// Assembles ElemMatrixVP over all elements and solves; vpValueSlv holds the velocities and
// the corner mean stresses on return.
void FlowSolve(SolverState& s);

}  // namespace plovar
