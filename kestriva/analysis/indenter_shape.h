#pragma once
// The surface of the rigid indenter: a cone of half-angle alpha about the axis, its tip rounded
// by a sphere of radius tipRadius that meets the cone face tangentially at the radius
// tipRadius cos(alpha). With tipRadius 0 it is the sharp cone.

#include "kestriva/model/model.h"

namespace kestriva {

struct IndenterShape {
  double t = 0.0;       // cot(alpha): rise of the cone face per unit radius
  double R = 0.0;       // tip radius (mm)
  double xBlend = 0.0;  // radius where the sphere meets the cone face: R cos(alpha) (mm)
  double offset = 0.0;  // height of the extended cone face at the axis above the tip:
                        // R (1 - sin alpha) - R cos(alpha) cot(alpha) (<= 0; 0 for a sharp cone)
};

// The shape of the run's indenter (alpha, pi and tipRadius of the model).
IndenterShape ShapeOf(const Model& model);

// Height of the indenter surface at radius x >= 0 when its lowest point is at yTip: on the
// cone, x t + yTip + offset; on the sphere, yTip + R - sqrt(R^2 - x^2).
double SurfaceHeight(const IndenterShape& shape, double x, double yTip);

// Radius of the cone face at height h above the lowest point (h above the spherical cap):
// tan(alpha) (h - offset).
double FaceRadiusAt(const Model& model, double h);

}  // namespace kestriva
