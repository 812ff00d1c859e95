/*
 * Copies the solved mean stresses to the corners first, because MidSideMeans then averages exactly
 * those corner values.
 */
#include "plovar/analysis/mean_stress_update.h"

#include "plovar/analysis/mid_side_means.h"
#include "plovar/frame/solver_state.h"

namespace plovar {

void MeanStressUpdate(SolverState& s) {
  for (std::int32_t j = 1; j <= s.ncorn; ++j) s.smean(j) = s.vpValueSlv(2 * s.nnod + j);
  MidSideMeans(s, s.smean);
}

}  // namespace plovar
