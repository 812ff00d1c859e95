/*
 * Computes a triangle's area from its side lengths alone.
 */
#include "plovar/analysis/tri_area.h"

#include <cmath>

namespace plovar {

double TriArea(double x1, double y1, double x2, double y2, double x3, double y3) {
  const double a = std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1));
  const double b = std::sqrt((x3 - x2) * (x3 - x2) + (y3 - y2) * (y3 - y2));
  const double c = std::sqrt((x1 - x3) * (x1 - x3) + (y1 - y3) * (y1 - y3));
  // Sides 3, 4 and 5 give s = 6 and the area sqrt(6 * 3 * 2 * 1) = 6.
  const double s = (a + b + c) / 2.0;
  return std::sqrt(std::fabs(s * (s - a) * (s - b) * (s - c)));
}

}  // namespace plovar
