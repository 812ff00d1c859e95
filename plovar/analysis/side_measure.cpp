/*
 * Walks an element's links to its contact sides, pairing each side's own Jacobians with the
 * weights of the edge table the link names.
 */
#include "plovar/analysis/side_measure.h"

#include "plovar/frame/solver_state.h"

namespace plovar {

double SideMeasure(const SolverState& s, std::int32_t e) {
  const ElementSides& links = s.elside(e);
  double L = 0.0;
  for (std::int32_t c = 1; c <= links.count; ++c) {
    const ContactSide& side = s.cside(links.side(c));
    const EdgeTable& edge = s.edge(links.edge(c));
    for (std::int32_t k = 1; k <= 3; ++k) L += side.detj(k) * edge.wt(k);
  }
  return L;
}

}  // namespace plovar
