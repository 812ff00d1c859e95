/*
 * Regrades x with three quadratic shape functions over 0 to Width; columns in that range keep
 * their order while adaptK stays within -0.5 to 0.5.
 */
#include "kestriva/model/grid_adapt.h"

namespace kestriva {

double AdaptX(double x, double Width, double adaptK) {
  const double C = Width;
  const double xc = (C + 0.0) * 0.5;
  const double L = C - 0.0;
  const double xm = xc + adaptK * L * 0.5;
  // With Width 10 and adaptK -0.2, xm is 4; x = 2.5 gives xi = -0.5 and maps to 0.75 * 4 - 0.125 *
  // 10 = 1.75.
  const double xi = (x - xc) * 2.0 / L;
  const double N1 = -(1.0 - xi) * xi * 0.5;
  const double N2 = (1.0 + xi) * (1.0 - xi);
  const double N3 = (xi + 1.0) * xi * 0.5;
  return N1 * 0.0 + N2 * xm + N3 * C;
}

void GridAdapt(Model& model) {
  for (Node& n : model.nodes) n.x = AdaptX(n.x, model.Width, model.adaptK);
}

}  // namespace kestriva
