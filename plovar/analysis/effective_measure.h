#pragma once
// Effective measure of a strain or strain-rate tensor of the axisymmetric flow.

namespace plovar {

// sqrt(2/3 [(a11-a22)^2 + (a22-a33)^2 + (a33-a11)^2] + 4 a12^2) for the components 11, 22,
// shear 12 (sum of both cross derivatives) and hoop 33; 2/3 as single precision.
double EffectiveMeasure(double a11, double a22, double a12, double a33);

}  // namespace plovar
