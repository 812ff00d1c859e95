#include "kestriva/analysis/indenter_shape.h"

#include <cmath>

namespace kestriva {

IndenterShape ShapeOf(const Model& model) {
  IndenterShape s;
  s.t = std::tan(model.pi / 2.0 - model.alpha);
  s.R = model.tipRadius;
  if (s.R > 0.0) {
    s.xBlend = s.R * std::cos(model.alpha);
    s.offset = s.R * (1.0 - std::sin(model.alpha)) - s.xBlend * s.t;
  }
  return s;
}

double SurfaceHeight(const IndenterShape& shape, double x, double yTip) {
  if (x >= shape.xBlend) return x * shape.t + yTip + shape.offset;
  return yTip + shape.R - std::sqrt(shape.R * shape.R - x * x);
}

double FaceRadiusAt(const Model& model, double h) {
  return std::tan(model.alpha) * (h - ShapeOf(model).offset);
}

}  // namespace kestriva
