#include "plovar/analysis/iter_solver.h"

#include "plovar/frame/solver_state.h"

namespace plovar {

void IterSolver(SolverState& /*s*/) {}

}  // namespace plovar
