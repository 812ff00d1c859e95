/*
 * Resolves an element's connectivity to plain node numbers, dropping the sign of the entries, so
 * that different node arrays can be read in the same slot order.
 */
#include "plovar/analysis/elem_gather.h"

#include <cstdlib>

#include "plovar/frame/solver_state.h"

namespace plovar {

SlotNodes ElemNodes(const SolverState& s, std::int32_t e) {
  SlotNodes nodes{};
  for (std::int32_t i = 1; i <= kSlots; ++i) nodes[i - 1] = std::abs(s.elnod(i, e));
  return nodes;
}

SlotValues Gather(const Array2<double, 2>& a, std::int32_t c, const SlotNodes& nodes) {
  SlotValues out{};
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = a(c, nodes[i]);
  return out;
}

}  // namespace plovar
