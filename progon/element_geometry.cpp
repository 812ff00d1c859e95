/*
 * Builds the 2 x 2 isoparametric map at one integration point by summing over the nodes, then
 * derives its determinant and inverse.
 */
#include "progon/element_geometry.h"

namespace progon {

double Det2(const Mat2& J) { return J[0] * J[3] - J[2] * J[1]; }

Mat2 Inv2(const Mat2& J, double det) {
  // Diagonal entries swap places; off-diagonal ones stay and change sign.
  return {J[3] / det, -J[1] / det, -J[2] / det, J[0] / det};
}

JacobianAt Jacobian(int k, int nn, std::span<const double> dNdxi, std::span<const double> dNdeta,
                    std::span<const double> x, std::span<const double> y) {
  JacobianAt map;
  Mat2& J = map.J;
  // With nn = 4, point k = 2 reads entries 4 to 7.
  const std::size_t base = std::size_t(k - 1) * std::size_t(nn);
  for (std::size_t i = 0; i < std::size_t(nn); ++i) {
    const double nxi = dNdxi[base + i];
    const double neta = dNdeta[base + i];
    // The sums rely on J starting at zero.
    J[0] += nxi * x[i];   // J11
    J[2] += nxi * y[i];   // J12
    J[1] += neta * x[i];  // J21
    J[3] += neta * y[i];  // J22
  }
  map.detJ = Det2(J);
  map.Jinv = Inv2(J, map.detJ);
  return map;
}

}  // namespace progon
