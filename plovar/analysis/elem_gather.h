#pragma once
// Node values of one element, gathered slot by slot through the connectivity.

#include <array>
#include <cstdint>

#include "plovar/analysis/element_unknowns.h"
#include "common/one_based.h"

namespace plovar {

struct SolverState;

using SlotNodes = std::array<std::int32_t, kSlots>;

// Node numbers of the six slots of element e (absolute values of the connectivity entries).
SlotNodes ElemNodes(const SolverState& s, std::int32_t e);

// values[i - 1] = a(nodes[i - 1]).
template <class T>
std::array<T, kSlots> Gather(const common::Array1<T>& a, const SlotNodes& nodes) {
  std::array<T, kSlots> out{};
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = a(nodes[i]);
  return out;
}

// values[i - 1] = a(c, nodes[i - 1]).
SlotValues Gather(const common::Array2<double, 2>& a, std::int32_t c, const SlotNodes& nodes);

}  // namespace plovar
