/*
 * Maps a reference element to nodal coordinates through a 2 x 2 Jacobian with its determinant and
 * inverse, and imposes a known value on an element system.
 */
#include "progon/element_helpers.h"

#include <cstddef>

namespace progon {

double Det2(const Mat2& J) { return J[0] * J[3] - J[2] * J[1]; }

// J and Jinv must be distinct objects, since J[0] is read after Jinv[0] is written.
void Inv2(const Mat2& J, Mat2& Jinv, double det) {
  Jinv[0] = J[3] / det;
  Jinv[1] = -J[1] / det;
  Jinv[2] = -J[2] / det;
  Jinv[3] = J[0] / det;
}

void Jacobian(Mat2& J, Mat2& Jinv, int k, int /*nq*/, int nn, std::span<const double> dNdxi,
              std::span<const double> dNdeta, std::span<const double> x, std::span<const double> y,
              double& detJ) {
  J = {0.0, 0.0, 0.0, 0.0};
  Jinv = {0.0, 0.0, 0.0, 0.0};
  // k = 3 with nn = 4 starts at entry 8.
  const std::size_t base = static_cast<std::size_t>(k - 1) * static_cast<std::size_t>(nn);
  for (int i = 0; i < nn; ++i) {
    const double nxi = dNdxi[base + i];
    const double neta = dNdeta[base + i];
    J[0] += nxi * x[i];   // J11
    J[2] += nxi * y[i];   // J12
    J[1] += neta * x[i];  // J21
    J[3] += neta * y[i];  // J22
  }
  detJ = Det2(J);
  Inv2(J, Jinv, detJ);
}

void FixDof(int m, double v, int n, std::span<double> est, std::span<double> r) {
  const auto at = [n](int row, int col) {
    return static_cast<std::size_t>(row - 1) + static_cast<std::size_t>(col - 1) * n;
  };
  for (int j = 1; j <= n; ++j) {
    if (j != m) est[at(m, j)] = 0.0;
  }
  r[m - 1] = est[at(m, m)] * v;
  // With est(j, m) = 2 and v = 3, r[j - 1] drops by 6 before the coefficient is cleared.
  for (int j = 1; j <= n; ++j) {
    if (j == m) continue;
    r[j - 1] -= est[at(j, m)] * v;
    est[at(j, m)] = 0.0;
  }
}

}  // namespace progon
