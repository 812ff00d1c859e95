#include "plovar/analysis/power_balance.h"

#include "plovar/frame/solver_state.h"

namespace plovar {

void PowerBalance(SolverState& /*s*/) {}

}  // namespace plovar
