/*
 * Completes nodal fields at the mid-side nodes and scans strain, temperature and speed for their
 * extremes. The iteration loop compares the maxima before and after an update, and the smallest
 * speed helps decide whether that update is due.
 */
#include "plovar/analysis/node_fields.h"

#include "plovar/analysis/flow_element.h"
#include "plovar/state/flow_measures.h"
#include "plovar/state/solver_state.h"

namespace plovar {

void MidSideMeans(const SolverState& s, Array1<double>& a) {
  for (std::int32_t e = 1; e <= s.nel; ++e) {
    const SlotNodes N = ElemNodes(s, e);
    a(N[3]) = (a(N[2]) + a(N[0])) / 2.0;
    a(N[4]) = (a(N[0]) + a(N[1])) / 2.0;
    a(N[5]) = (a(N[1]) + a(N[2])) / 2.0;
  }
}

namespace {

double Largest(const Array1<double>& a, std::int32_t n) {
  double m = -1.0e10;
  for (std::int32_t i = 1; i <= n; ++i) {
    // A NaN entry fails the comparison and is passed over.
    if (a(i) >= m) m = a(i);
  }
  return m;
}

}  // namespace

double MaxStrain(const SolverState& s) { return Largest(s.epi, s.nnod); }

double MaxTemp(const SolverState& s) { return Largest(s.temp, s.nnod); }

SpeedBounds SpeedRange(const SolverState& s) {
  // The bounds start inverted so that the first ordinary speed sets both; speeds 3, 1, 2 end as 1
  // and 3.
  SpeedBounds b{1.0e10, -1.0e10};
  for (std::int32_t i = 1; i <= s.nnod; ++i) {
    const double v = NodeSpeed(s, i);
    if (v <= b.vmin) b.vmin = v;
    if (v >= b.vmax) b.vmax = v;
  }
  return b;
}

}  // namespace plovar
