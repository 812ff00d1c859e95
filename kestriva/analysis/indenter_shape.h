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

// Vertical gap between the indenter surface and the point (x, y): the height of the surface at
// radius |x| above the point; <= 0 where the point lies on or inside the indenter.
double GapAt(const IndenterShape& shape, double yTip, double x, double y);

// The point of the indenter surface nearest to (x, y) and the unit normal there, into the
// indenter: on the sphere of the tip where that point lies within R cos(alpha) of the axis, else
// on the cone face (extended beyond the axis for a sharp cone).
struct SurfacePoint {
  double x = 0.0, y = 0.0;    // mm
  double nx = 0.0, ny = 0.0;  // unit normal, ny > 0
};
SurfacePoint NearestSurfacePoint(const IndenterShape& shape, double yTip, double x, double y);

// Radius of the cone face at height h above the lowest point (h above the spherical cap):
// tan(alpha) (h - offset).
double FaceRadiusAt(const Model& model, double h);

}  // namespace kestriva
