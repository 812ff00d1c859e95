/*
 * Sums the signed Jacobian of the element map over the rule points, so reversing the node order
 * flips the area's sign.
 */
#include "plovar/analysis/elem_area.h"

#include "plovar/frame/elem_tables.h"
#include "plovar/frame/solver_state.h"
#include "progon/element_geometry.h"

namespace plovar {

double ElemArea(const TriTable& tri, const SlotValues& x, const SlotValues& y) {
  double A = 0.0;
  const progon::RuleTables rule = TriRule(tri);
  for (std::int32_t q = 1; q <= tri.nq; ++q) {
    A += progon::EvaluatePoint<kSlots>(rule, q, x, y).weightDetJ;
  }
  return A;
}

}  // namespace plovar
