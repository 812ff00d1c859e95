/*
 * Fills the mid-side entries of a nodal field from its corner entries; elements sharing a side
 * compute the same mean, so overwriting is harmless.
 */
#include "plovar/analysis/mid_side_means.h"

#include "plovar/analysis/elem_gather.h"
#include "plovar/frame/solver_state.h"

namespace plovar {

void MidSideMeans(const SolverState& s, Array1<double>& a) {
  for (std::int32_t e = 1; e <= s.nel; ++e) {
    const SlotNodes N = ElemNodes(s, e);
    a(N[3]) = (a(N[2]) + a(N[0])) / 2.0;
    a(N[4]) = (a(N[0]) + a(N[1])) / 2.0;
    a(N[5]) = (a(N[1]) + a(N[2])) / 2.0;
  }
}

}  // namespace plovar
