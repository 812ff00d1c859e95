/*
 * Reduces a tensor to one scalar through differences of its normal components, so their common
 * part cancels.
 */
#include "plovar/state/flow_measures.h"

#include <cmath>

namespace plovar {

double EffectiveMeasure(double a11, double a22, double a12, double a33, SquaresOrder order) {
  const double c = double(2.0f / 3.0f);
  const double d12 = (a11 - a22) * (a11 - a22);
  const double d23 = (a22 - a33) * (a22 - a33);
  const double d31 = (a33 - a11) * (a33 - a11);
  const double squares = order == SquaresOrder::k11First ? d12 + d23 + d31 : d31 + d23 + d12;
  // Normals 1, -0.5, -0.5 without shear give squares = 4.5 and a result of about 1.732.
  return std::sqrt(c * squares + a12 * a12);
}

}  // namespace plovar
