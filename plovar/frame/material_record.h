#pragma once
// Which of the two material records an element uses.

#include <cstdint>

#include "plovar/frame/solver_state.h"

namespace plovar {

// Record 2 for an element whose three corner nodes all carry the boundary code 2 or 3 (the
// second material), record 1 for every other element.
inline std::int32_t ElementMaterialRecord(const SolverState& s, std::int32_t e) {
  const auto second = [&](std::int32_t slot) {
    const std::int32_t n = s.elnod(slot, e) < 0 ? -s.elnod(slot, e) : s.elnod(slot, e);
    return s.kode(n) == 2 || s.kode(n) == 3;
  };
  return second(1) && second(2) && second(3) ? 2 : 1;
}

}  // namespace plovar
