/*
 * Copies the solved velocities into the nodes and returns the largest relative change in speed.
 */
#include "plovar/analysis/velocity_update.h"

#include <cmath>

#include "plovar/frame/node_speed.h"
#include "plovar/frame/solver_state.h"

namespace plovar {

double RelativeChange(double a, double b) {
  const double m = a < b ? b : a;
  return std::abs(a - b) / m;
}

double VelocityUpdate(SolverState& s) {
  double kritV = 0.0;
  for (std::int32_t i = 1; i <= s.nnod; ++i) {
    // Must be read before vel is overwritten below.
    const double a = NodeSpeed(s, i);
    s.vel(1, i) = s.vpValueSlv(i);
    // Second components follow all first ones: with nnod = 100, node 3 reads entries 3 and 103.
    s.vel(2, i) = s.vpValueSlv(s.nnod + i);
    const double b = NodeSpeed(s, i);
    if (a == 0.0 && b == 0.0) continue;
    const double r = RelativeChange(a, b);
    if (r >= kritV) kritV = r;
  }
  return kritV;
}

}  // namespace plovar
