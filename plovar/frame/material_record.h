#pragma once
// Which of the two material records an element uses.

#include <cstdint>
#include <cstdlib>

#include "plovar/frame/node_codes.h"
#include "plovar/frame/solver_state.h"

namespace plovar {

// Record 2 for an element whose three corner nodes all carry the boundary code 2 or 3 (the
// second material), record 1 for every other element.
inline std::int32_t ElementMaterialRecord(const SolverState& s, std::int32_t e) {
  const auto second = [&](std::int32_t slot) {
    return NodeCodeOf(s.kode(std::abs(s.elnod(slot, e)))).dieMaterial;
  };
  return second(1) && second(2) && second(3) ? 2 : 1;
}

}  // namespace plovar
