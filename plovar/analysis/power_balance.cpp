/*
 * Integrates deformation power over the elements and friction power over their contact sides, then
 * turns the sum into a stress and a force. PowerBalance calls the other three functions, which
 * only read the state, and it alone writes res1 and res2. Both powers carry the factor 1000 that
 * the divisor also holds, so it cancels in res1.
 */
#include "plovar/analysis/power_balance.h"

#include <cmath>

#include "common/numbers.h"
#include "plovar/analysis/contact_terms.h"
#include "plovar/analysis/flow_element.h"
#include "plovar/state/elem_tables.h"
#include "plovar/state/flow_measures.h"
#include "plovar/state/node_codes.h"
#include "plovar/state/solver_state.h"
#include "progon/element_geometry.h"

namespace plovar {

namespace {

using common::kPi;
constexpr double kPowerUnits = 1000.0;

}  // namespace

double DeformationPower(const SolverState& s) {
  double wd = 0.0;
  const progon::RuleTables rule = TriRule(s.tri);
  for (std::int32_t e = 1; e <= s.nel; ++e) {
    const SlotNodes nodes = ElemNodes(s, e);
    const SlotValues x = Gather(s.coord, 1, nodes);
    const SlotValues y = Gather(s.coord, 2, nodes);
    const SlotValues sig = Gather(s.sigi, nodes);
    const SlotValues rate = Gather(s.eri, nodes);
    for (std::int32_t q = 1; q <= s.tri.nq; ++q) {
      const double jw = progon::EvaluatePoint<kSlots>(rule, q, x, y).weightDetJ;
      double sq = 0.0, xq = 0.0, rq = 0.0;
      // Stress, radius and rate are each interpolated to the point before they are multiplied;
      // interpolating nodal products instead would give a different integral.
      for (std::int32_t k = 1; k <= kSlots; ++k) {
        const double nk = s.tri.shp(k, q);
        sq += nk * sig[k - 1];
        xq += nk * x[k - 1];
        rq += nk * rate[k - 1];
      }
      wd = wd + rq * sq * kPowerUnits * 2.0 * kPi * xq * jw;
    }
  }
  return wd;
}

double FrictionPower(const SolverState& s) {
  double wf = 0.0;
  for (std::int32_t e = 1; e <= s.nel; ++e) wf += ContactFrictionPower(s, e);
  return wf * kPowerUnits * 2.0 * kPi;
}

ReferenceCircle ReferenceCircleOf(const SolverState& s) {
  ReferenceCircle ref;
  for (std::int32_t i = 1; i <= s.nnod; ++i) {
    if (!NodeCodeOf(s.kode(i)).referenceCircle) continue;
    // Both maxima start at 0, so with only negative axial velocities wmax stays 0. The two maxima
    // may come from different nodes.
    if (s.coord(1, i) >= ref.rmax) ref.rmax = s.coord(1, i);
    if (s.vel(2, i) >= ref.wmax) ref.wmax = s.vel(2, i);
  }
  return ref;
}

void PowerBalance(SolverState& s) {
  const double wd = DeformationPower(s);
  const double wf = FrictionPower(s);
  const ReferenceCircle ref = ReferenceCircleOf(s);
  const double ar = kPi * ref.rmax * ref.rmax;
  const double divisor = ref.wmax * ar * kPowerUnits;
  if (divisor == 0.0) {
    // No reference circle (no node coded 10 or 74, or none of them moving or off the axis):
    // there is no forming stress to report, and 0.0 is what the host also reads before any
    // full step has run.
    s.res1 = 0.0;
    s.res2 = 0.0;
    return;
  }
  // With wf + wd = 4000 pi, rmax = 2 and wmax = 1, ar is 4 pi, res1 is 1 and res2 is 4 pi.
  s.res1 = (wf + wd) / divisor;
  s.res2 = ar * s.res1;
}

}  // namespace plovar
