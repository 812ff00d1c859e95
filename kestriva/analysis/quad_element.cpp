#include "kestriva/analysis/quad_element.h"

#include "progon/element_helpers.h"

namespace kestriva {

GaussDerivatives ShapeDerivatives(const QuadTables& tables, int g, const CornerValues& X,
                                  const CornerValues& Y) {
  progon::Mat2 J{};
  progon::Mat2 Jinv{};
  GaussDerivatives d;
  progon::Jacobian(J, Jinv, g, kGaussPoints, kCorners, tables.dNdXi, tables.dNdEta, X, Y, d.detJ);
  // Jinv is stored column by column: {Jinv11, Jinv21, Jinv12, Jinv22}.
  for (int k = 0; k < kCorners; ++k) {
    const std::size_t at = static_cast<std::size_t>(k + (g - 1) * kCorners);
    const double dXi = tables.dNdXi[at];
    const double dEta = tables.dNdEta[at];
    d.Nx[k] = Jinv[0] * dXi + Jinv[2] * dEta;
    d.Ny[k] = Jinv[1] * dXi + Jinv[3] * dEta;
  }
  return d;
}

}  // namespace kestriva
