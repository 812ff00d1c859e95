#pragma once
// Speed of a node of the forming state.

#include <cmath>
#include <cstdint>

#include "plovar/frame/solver_state.h"

namespace plovar {

// sqrt(v1^2 + v2^2) of node i.
inline double NodeSpeed(const SolverState& s, std::int32_t i) {
  return std::sqrt(s.vel(1, i) * s.vel(1, i) + s.vel(2, i) * s.vel(2, i));
}

}  // namespace plovar
