/*
 * Computes the surface of a cone with a rounded tip and answers height, gap and nearest-point
 * queries on it. ShapeOf derives the constants from the model, and the queries take yTip
 * separately, so one shape serves at different depths.
 */
#include "kestriva/analysis/indenter_shape.h"

#include <cmath>

namespace kestriva {

IndenterShape ShapeOf(const Model& model) {
  IndenterShape s;
  s.t = std::tan(model.pi / 2.0 - model.alpha);
  s.R = model.tipRadius;
  if (s.R > 0.0) {
    s.xBlend = s.R * std::cos(model.alpha);
    // For alpha = 30 degrees and R = 1, xBlend = 0.866 and offset = 0.5 - 1.5 = -1; at xBlend
    // sphere and cone both stand 0.5 above the tip.
    s.offset = s.R * (1.0 - std::sin(model.alpha)) - s.xBlend * s.t;
  }
  return s;
}

double SurfaceHeight(const IndenterShape& shape, double x, double yTip) {
  // A sharp cone has xBlend = 0, so x >= 0 ends here and the root below is not used.
  if (x >= shape.xBlend) return x * shape.t + yTip + shape.offset;
  return yTip + shape.R - std::sqrt(shape.R * shape.R - x * x);
}

double GapAt(const IndenterShape& shape, double yTip, double x, double y) {
  return SurfaceHeight(shape, std::abs(x), yTip) - y;
}

SurfacePoint NearestSurfacePoint(const IndenterShape& shape, double yTip, double x, double y) {
  if (shape.R > 0.0) {
    // Sphere about (0, yTip + R): the normal points from the point to the centre.
    const double cx = -x;
    const double cy = yTip + shape.R - y;
    const double d = std::sqrt(cx * cx + cy * cy);
    // At the centre the direction is undefined, so the cone face is used.
    if (d > 0.0) {
      const SurfacePoint s{-shape.R * cx / d, yTip + shape.R - shape.R * cy / d, cx / d, cy / d};
      if (std::abs(s.x) <= shape.xBlend) return s;
    }
  }
  // Cone face y = x t + yTip + offset, normal (-t, 1) / sqrt(1 + t^2).
  const double norm = std::sqrt(1.0 + shape.t * shape.t);
  const double nx = -shape.t / norm;
  const double ny = 1.0 / norm;
  // Signed distance, positive inside the indenter. For a sharp 45 degree cone with yTip = 0, the
  // point (0, 1) gives 0.707 and lands on (0.5, 0.5).
  const double distance = nx * x + ny * (y - yTip - shape.offset);
  return SurfacePoint{x - distance * nx, y - distance * ny, nx, ny};
}

double FaceRadiusAt(const Model& model, double h) {
  return std::tan(model.alpha) * (h - ShapeOf(model).offset);
}

}  // namespace kestriva
