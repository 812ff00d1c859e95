/*
 * Turns node velocities into strain rates: the in-plane components come from the corner triangle
 * alone, the hoop rate from all six nodes, and the effective rate from those four.
 */
#include "plovar/analysis/elem_rates.h"

#include "plovar/frame/effective_measure.h"

namespace plovar {

ElemRateValues ElemRates(const SlotValues& x, const SlotValues& y, const SlotValues& u,
                         const SlotValues& v) {
  const double b1 = y[1] - y[2];
  const double b2 = y[2] - y[0];
  const double b3 = y[0] - y[1];
  const double d1 = x[2] - x[1];
  const double d2 = x[0] - x[2];
  const double d3 = x[1] - x[0];
  // Twice the signed corner area: corners (0,0), (1,0), (0,1) give 1. Collinear corners give 0, so
  // callers need a proper triangle.
  const double D = x[0] * b1 + x[1] * b2 + x[2] * b3;
  ElemRateValues out;
  out.r11 = (b1 * u[0] + b2 * u[1] + b3 * u[2]) / D;
  out.r22 = (d1 * v[0] + d2 * v[1] + d3 * v[2]) / D;
  out.r12 = (b1 * v[0] + b2 * v[1] + b3 * v[2] + d1 * u[0] + d2 * u[1] + d3 * u[2]) / D;
  double su = 0.0;
  double sx = 0.0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    su += u[i];
    sx += x[i];
  }
  out.r33 = su / sx;
  out.eff = EffectiveMeasure(out.r11, out.r22, out.r12, out.r33);
  return out;
}

}  // namespace plovar
