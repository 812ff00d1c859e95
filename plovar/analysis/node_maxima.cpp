/*
 * Finds the peak nodal strain and temperature by a fresh scan on each call, with nothing cached.
 */
#include "plovar/analysis/node_maxima.h"

#include "plovar/frame/solver_state.h"

namespace plovar {

namespace {

double Largest(const Array1<double>& a, std::int32_t n) {
  // This start value is also the result when n is 0.
  double m = -1.0e10;
  for (std::int32_t i = 1; i <= n; ++i) {
    if (a(i) >= m) m = a(i);
  }
  return m;
}

}  // namespace

double MaxStrain(const SolverState& s) { return Largest(s.epi, s.nnod); }

double MaxTemp(const SolverState& s) { return Largest(s.temp, s.nnod); }

}  // namespace plovar
