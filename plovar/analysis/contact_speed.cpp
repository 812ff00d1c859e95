/*
 * Refreshes the sliding speed stored in the contact records from the current velocities, so it
 * must run again whenever those velocities change.
 */
#include "plovar/analysis/contact_speed.h"

#include <cmath>

#include "plovar/frame/node_codes.h"
#include "plovar/frame/node_speed.h"
#include "plovar/frame/solver_state.h"

namespace plovar {

void ContactSpeed(SolverState& s) {
  for (std::int32_t k = 1; k <= s.ncnod; ++k) {
    ContactNode& c = s.cnod(k);
    const std::int32_t n = c.node;
    c.vref = NodeSpeed(s, n);
    if (NodeCodeOf(s.kode(n)).radialSliding) c.vref = std::abs(s.vel(1, n));
  }
}

}  // namespace plovar
