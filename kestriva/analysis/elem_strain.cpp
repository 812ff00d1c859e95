/*
 * Reduces the corner displacements of one element to mean strains, an equivalent strain and a
 * signed area.
 */
#include "kestriva/analysis/elem_strain.h"

#include <cmath>

namespace kestriva {

ElemStrainResult ElemStrain(const QuadTables& tables, const CornerValues& X,
                            const CornerValues& Y, const CornerValues& UX,
                            const CornerValues& UY) {
  ElemStrainResult s;
  for (int g = 1; g <= kNgp; ++g) {
    const QuadPoint p = ShapeDerivatives(tables, g, X, Y);
    const double w = common::At1(tables.gwt, g);
    double ex = 0.0;
    double ey = 0.0;
    double exy = 0.0;
    for (std::size_t k = 0; k < UX.size(); ++k) {
      ex += p.dNdx[k] * UX[k];
      ey += p.dNdy[k] * UY[k];
      exy += 0.5 * (p.dNdx[k] * UY[k] + p.dNdy[k] * UX[k]);
    }
    // The mean is weighted by gwt without det J, so in a distorted element it is not an area
    // average.
    s.epsX += 0.25 * w * ex;
    s.epsY += 0.25 * w * ey;
    s.epsXY += 0.25 * w * exy;
    s.area += p.weightDetJ;
  }
  // Taken from the averaged components, so strains of opposite sign at the Gauss points cancel
  // before the root.
  s.epsI = EquivalentStrain(s.epsX, s.epsY, 0.0, s.epsXY);
  return s;
}

double EquivalentStrain(double ex, double ey, double et, double exy) {
  constexpr double c = 0.4714045226573944;  // sqrt(2)/3 in single precision
  const double dxy = ex - ey;
  const double dyt = ey - et;
  const double dtx = et - ex;
  // For ex = 0.001, ey = -0.001 and the rest 0, the squares sum to 6e-6 and the result is about
  // 0.001155.
  return c * std::sqrt(dxy * dxy + dyt * dyt + dtx * dtx + 6.0 * exy * exy);
}

}  // namespace kestriva
