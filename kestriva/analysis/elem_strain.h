#pragma once
// Mean strains and area of one quadrilateral from its corner displacements.

#include "kestriva/analysis/quad_element.h"

namespace kestriva {

struct ElemStrainResult {
  double epsI = 0.0;   // equivalent strain
  double epsX = 0.0;
  double epsY = 0.0;
  double epsXY = 0.0;  // tensor shear strain (half the engineering shear)
  double epsT = 0.0;   // hoop strain (axisymmetric element; 0 in the in-plane one)
  double area = 0.0;   // sum of det J * gwt: negative for the grid elements
};

// Von Mises equivalent strain of a strain state with normal strains ex, ey, et and tensor shear
// exy: sqrt(2)/3 * sqrt((ex - ey)^2 + (ey - et)^2 + (et - ex)^2 + 6 exy^2), with sqrt(2)/3 in
// single precision.
double EquivalentStrain(double ex, double ey, double et, double exy);

// Strains averaged over the four Gauss points (0.25 * gwt each);
// epsI = EquivalentStrain(ex, ey, 0, exy): the out-of-plane strain is 0.
ElemStrainResult ElemStrain(const QuadTables& tables, const CornerValues& X,
                            const CornerValues& Y, const CornerValues& UX,
                            const CornerValues& UY);

}  // namespace kestriva
