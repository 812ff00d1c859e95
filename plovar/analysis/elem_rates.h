#pragma once
// Constant strain rates of the corner triangle of an axisymmetric six-node element.

#include "plovar/analysis/element_unknowns.h"

namespace plovar {

// Strain rates of one element: effective rate and components radial, axial, shear (sum of
// both cross derivatives), hoop.
struct ElemRateValues {
  double eff = 0.0;
  double r11 = 0.0;
  double r22 = 0.0;
  double r12 = 0.0;
  double r33 = 0.0;
};

// r11 = du/dr, r22 = dv/dz, r12 = du/dz + dv/dr of the linear field through the three corners;
// r33 = (sum of u over the six nodes)/(sum of r over the six nodes);
// eff = sqrt(2/3 [(r11-r22)^2 + (r22-r33)^2 + (r33-r11)^2] + 4 r12^2).
ElemRateValues ElemRates(const SlotValues& x, const SlotValues& y, const SlotValues& u,
                         const SlotValues& v);

}  // namespace plovar
