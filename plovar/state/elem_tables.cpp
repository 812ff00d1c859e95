#include "plovar/state/elem_tables.h"

#include <array>
#include <cmath>

namespace plovar {

namespace {

// Rounds a rule constant to single precision, as the rules are tabulated.
double Single(double x) { return double(float(x)); }

// Quadratic triangle at area coordinates (L1, L2, L3), xi = L1, eta = L2:
// N = L1(2L1-1), L2(2L2-1), L3(2L3-1), 4L1L3, 4L1L2, 4L2L3.
struct ShapeValues {
  std::array<double, 6> n;
  std::array<double, 6> dxi;
  std::array<double, 6> deta;
};

ShapeValues Shape(double l1, double l2, double l3) {
  ShapeValues v;
  v.n = {l1 * (2.0 * l1 - 1.0), l2 * (2.0 * l2 - 1.0), l3 * (2.0 * l3 - 1.0),
         4.0 * l1 * l3,         4.0 * l1 * l2,         4.0 * l2 * l3};
  v.dxi = {4.0 * l1 - 1.0, 0.0, -(4.0 * l3 - 1.0), 4.0 * (l3 - l1), 4.0 * l2, -4.0 * l2};
  v.deta = {0.0, 4.0 * l2 - 1.0, -(4.0 * l3 - 1.0), -4.0 * l1, 4.0 * l1, 4.0 * (l3 - l2)};
  return v;
}

struct TriPoint {
  double l1, l2, l3, w;
};

// Symmetric seven-point rule of degree 5: centroid, three points near the edge mid-points,
// three near the corners.
std::array<TriPoint, 7> SevenPointRule() {
  const double s15 = std::sqrt(15.0);
  const double a = Single((6.0 - s15) / 21.0);
  const double b = Single(1.0 - 2.0 * ((6.0 - s15) / 21.0));
  const double c = Single((6.0 + s15) / 21.0);
  const double d = Single(1.0 - 2.0 * ((6.0 + s15) / 21.0));
  const double w1 = Single(9.0 / 80.0);
  const double wc = Single((155.0 + s15) / 2400.0);
  const double wa = Single((155.0 - s15) / 2400.0);
  const double third = 1.0 / 3.0;
  return {{{third, third, third, w1},
           {d, c, c, wc},
           {c, d, c, wc},
           {c, c, d, wc},
           {b, a, a, wa},
           {a, b, a, wa},
           {a, a, b, wa}}};
}

// Area coordinates of edge k at edge parameter t: the first corner of the edge gets t, the
// second 1 - t, the opposite corner k gets 0.
std::array<double, 3> EdgePoint(int k, double t) {
  switch (k) {
    case 1:
      return {0.0, t, 1.0 - t};
    case 2:
      return {1.0 - t, 0.0, t};
    default:
      return {t, 1.0 - t, 0.0};
  }
}

void FillTriangle(TriTable& tri) {
  tri = TriTable{};
  const auto rule = SevenPointRule();
  for (std::int32_t p = 1; p <= tri.nq; ++p) {
    const TriPoint& q = rule[std::size_t(p - 1)];
    tri.wt(p) = q.w;
    const ShapeValues v = Shape(q.l1, q.l2, q.l3);
    for (std::int32_t i = 1; i <= tri.nn; ++i) {
      tri.shp(i, p) = v.n[std::size_t(i - 1)];
      tri.dnx(i, p) = v.dxi[std::size_t(i - 1)];
      tri.dny(i, p) = v.deta[std::size_t(i - 1)];
    }
    tri.lin(1, p) = q.l1;
    tri.lin(2, p) = q.l2;
    tri.lin(3, p) = q.l3;
  }
}

// Three-point Gauss-Legendre rule along each edge, parameter 0.5 + r, 0.5, 0.5 - r.
void FillEdge(std::int32_t k, EdgeTable& edge) {
  static constexpr std::array<std::array<std::int8_t, 3>, 3> kNodes = {
      {{2, 6, 3}, {3, 4, 1}, {1, 5, 2}}};
  edge = EdgeTable{};
  const double r = 0.5 * std::sqrt(double(0.6f));
  const std::array<double, 3> t = {0.5 + r, 0.5, 0.5 - r};
  const std::array<double, 3> w = {Single(5.0 / 9.0), Single(8.0 / 9.0), Single(5.0 / 9.0)};
  for (std::int32_t j = 1; j <= 3; ++j) {
    edge.nod(j) = kNodes[std::size_t(k - 1)][std::size_t(j - 1)];
  }
  for (std::int32_t p = 1; p <= edge.nq; ++p) {
    edge.wt(p) = w[std::size_t(p - 1)];
    const auto l = EdgePoint(k, t[std::size_t(p - 1)]);
    const ShapeValues v = Shape(l[0], l[1], l[2]);
    for (std::int32_t i = 1; i <= 6; ++i) {
      edge.dnx(i, p) = v.dxi[std::size_t(i - 1)];
      edge.dny(i, p) = v.deta[std::size_t(i - 1)];
    }
    const double tp = t[std::size_t(p - 1)];
    for (std::int32_t j = 1; j <= 3; ++j) edge.sideN(j, p) = v.n[std::size_t(edge.nod(j) - 1)];
    edge.sideDt(1, p) = 4.0 * tp - 1.0;
    edge.sideDt(2, p) = 4.0 - 8.0 * tp;
    edge.sideDt(3, p) = 4.0 * tp - 3.0;
  }
}

}  // namespace

void ElemTablesIni(TriTable& tri, Fixed1<EdgeTable, 3>& edge) {
  FillTriangle(tri);
  for (std::int32_t k = 1; k <= 3; ++k) FillEdge(k, edge(k));
}

}  // namespace plovar
