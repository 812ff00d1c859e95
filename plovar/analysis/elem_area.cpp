#include "plovar/analysis/elem_area.h"

#include "plovar/frame/solver_state.h"
#include "progon/element_geometry.h"

namespace plovar {

double ElemArea(const TriTable& tri, const SlotValues& x, const SlotValues& y) {
  double A = 0.0;
  for (std::int32_t q = 1; q <= tri.nq; ++q) {
    const double detJ = progon::Jacobian(q, kSlots, tri.dnx.span(), tri.dny.span(), x, y).detJ;
    A += tri.wt(q) * detJ;
  }
  return A;
}

}  // namespace plovar
