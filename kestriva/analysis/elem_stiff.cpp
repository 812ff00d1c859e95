#include "kestriva/analysis/elem_stiff.h"

#include <cmath>

namespace kestriva {

ElemLaw ElementLaw(std::int32_t mat, const std::array<Material, 2>& mats) {
  const Material& m1 = mats[0];
  if (mat != 2) return ElemLaw{m1.nu, m1.E, 1.0};
  const Material& m2 = mats[1];
  const double R = std::pow(m2.sig1 / m1.sig1, kMat2Exponent);
  return ElemLaw{m2.nu, m2.E / R, R};
}

void ElemStiff(const QuadTables& tables, const CornerValues& X, const CornerValues& Y,
               const CornerValues& V, const ElemLaw& law, std::span<double> K) {
  const double nu = law.nu;
  const double P = law.E * (1.0 - 2.0 * nu);
  const double D1 = (1.0 - nu) * P / (1.0 + nu);
  const double D2 = nu * P / (1.0 + nu);
  for (int g = 1; g <= kNgp; ++g) {
    const QuadPoint p = ShapeDerivatives(tables, g, X, Y);
    double Vg = 0.0;
    for (int k = 1; k <= kNen; ++k) Vg += V[k - 1] * ShapeValue(tables, k, g);
    Vg = Vg / law.R;
    const double G = Vg / (2.0 * (1.0 + nu));
    const double w = p.weightDetJ;
    const CornerValues& Nx = p.dNdx;
    const CornerValues& Ny = p.dNdy;
    for (int i = 1; i <= kNen; ++i) {
      const double nxi = Nx[i - 1];
      const double nyi = Ny[i - 1];
      for (int j = 1; j <= kNen; ++j) {
        const double nxj = Nx[j - 1];
        const double nyj = Ny[j - 1];
        At(K, i, j) += (D1 * nxi * nxj + G * nyi * nyj) * w;
        At(K, i, 4 + j) += (D2 * nxi * nyj + G * nyi * nxj) * w;
        At(K, 4 + i, j) += (D2 * nyi * nxj + G * nxi * nyj) * w;
        At(K, 4 + i, 4 + j) += (D1 * nyi * nyj + G * nxi * nxj) * w;
      }
    }
  }
}

}  // namespace kestriva
