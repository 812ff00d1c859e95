#pragma once
// Area of a triangle from its three corner points.

namespace plovar {

// Heron's formula on the three side lengths: area = sqrt(|s(s-a)(s-b)(s-c)|) with s the half
// perimeter. The absolute value keeps round-off of a flat triangle from a negative root, so the
// result is never negative whatever the orientation of the corners.
double TriArea(double x1, double y1, double x2, double y2, double x3, double y3);

}  // namespace plovar
