/*
 * Reduces a tensor to one scalar from its normal differences and its shear, so equal normal
 * components contribute nothing.
 */
#include "plovar/analysis/effective_measure.h"

#include <cmath>

namespace plovar {

double EffectiveMeasure(double a11, double a22, double a12, double a33) {
  const double c = double(2.0f / 3.0f);
  return std::sqrt(
      c * ((a11 - a22) * (a11 - a22) + (a22 - a33) * (a22 - a33) + (a33 - a11) * (a33 - a11)) +
      4.0 * a12 * a12);
}

}  // namespace plovar
