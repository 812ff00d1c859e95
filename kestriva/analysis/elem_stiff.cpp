/*
 * Integrates the element stiffness with a secant modulus that varies inside the element.
 * ElementLaw supplies the constants, and ElemStiff interpolates the corner moduli at each Gauss
 * point. The normal terms keep the fixed modulus of the law, so only the shear terms follow the
 * secant modulus. Contributions are added to K, which the caller must clear first.
 */
#include "kestriva/analysis/elem_stiff.h"

#include <cmath>

namespace kestriva {

ElemLaw ElementLaw(std::int32_t mat, const std::array<Material, 2>& mats) {
  const std::span<const Material> byNumber(mats);
  const Material& m1 = common::At1(byNumber, 1);
  if (mat != 2) return ElemLaw{m1.nu, m1.E, 1.0};
  const Material& m2 = common::At1(byNumber, 2);
  // With sig1 = 200 for material 2 and 100 for material 1, R = 2^0.7, about 1.62. A zero sig1 in
  // material 1 would divide by zero.
  const double R = std::pow(m2.sig1 / m1.sig1, kMat2Exponent);
  return ElemLaw{m2.nu, m2.E / R, R};
}

void ElemStiff(const QuadTables& tables, const CornerValues& X, const CornerValues& Y,
               const CornerValues& V, const ElemLaw& law, std::span<double> K) {
  const double nu = law.nu;
  // For nu = 0.3 and E = 1000, P = 400, D1 = 215.4 and D2 = 92.3. At nu = 0.5 P is zero and only
  // the shear terms remain.
  const double P = law.E * (1.0 - 2.0 * nu);
  const double D1 = (1.0 - nu) * P / (1.0 + nu);
  const double D2 = nu * P / (1.0 + nu);
  const common::MatrixView<double> Km(K, kElemDofs);
  const std::span<const double> Vk(V);
  for (int g = 1; g <= kNgp; ++g) {
    const QuadPoint p = ShapeDerivatives(tables, g, X, Y);
    double Vg = 0.0;
    for (int k = 1; k <= kNen; ++k) Vg += common::At1(Vk, k) * ShapeValue(tables, k, g);
    Vg = Vg / law.R;
    const double G = Vg / (2.0 * (1.0 + nu));
    const double w = p.weightDetJ;
    const std::span<const double> Nx(p.dNdx);
    const std::span<const double> Ny(p.dNdy);
    for (int i = 1; i <= kNen; ++i) {
      const double nxi = common::At1(Nx, i);
      const double nyi = common::At1(Ny, i);
      for (int j = 1; j <= kNen; ++j) {
        const double nxj = common::At1(Nx, j);
        const double nyj = common::At1(Ny, j);
        Km(i, j) += (D1 * nxi * nxj + G * nyi * nyj) * w;
        Km(i, kNen + j) += (D2 * nxi * nyj + G * nyi * nxj) * w;
        Km(kNen + i, j) += (D2 * nyi * nxj + G * nxi * nyj) * w;
        Km(kNen + i, kNen + j) += (D1 * nyi * nyj + G * nxi * nxj) * w;
      }
    }
  }
}

}  // namespace kestriva
