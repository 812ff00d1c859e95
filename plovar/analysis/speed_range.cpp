/*
 * Finds both extremes in one pass over the nodes; with no nodes vmin stays at 1e10, above vmax at
 * -1e10.
 */
#include "plovar/analysis/speed_range.h"

#include "plovar/frame/node_speed.h"
#include "plovar/frame/solver_state.h"

namespace plovar {

void SpeedRange(const SolverState& s, double& vmin, double& vmax) {
  vmin = 1.0e10;
  vmax = -1.0e10;
  for (std::int32_t i = 1; i <= s.nnod; ++i) {
    const double v = NodeSpeed(s, i);
    if (v <= vmin) vmin = v;
    if (v >= vmax) vmax = v;
  }
}

}  // namespace plovar
