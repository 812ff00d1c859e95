#include "plovar/analysis/point_location.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <limits>

#include "plovar/state/solver_state.h"

namespace plovar {

namespace {

// Distance between two points; the same bits whichever point comes first (negation is exact).
double Side(double x1, double y1, double x2, double y2) {
  return std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1));
}

// Heron's formula on the side lengths a, b, c taken in this order.
double HeronArea(double a, double b, double c) {
  const double s = (a + b + c) / 2.0;
  return std::sqrt(std::fabs(s * (s - a) * (s - b) * (s - c)));
}

}  // namespace

double TriArea(double x1, double y1, double x2, double y2, double x3, double y3) {
  return HeronArea(Side(x1, y1, x2, y2), Side(x2, y2, x3, y3), Side(x3, y3, x1, y1));
}

CornerTriangle CornerTriangleOf(const MeshView& mesh, std::int32_t e) {
  const std::int32_t n1 = mesh.node(e, 1), n2 = mesh.node(e, 2), n3 = mesh.node(e, 3);
  CornerTriangle t{mesh.x(n1), mesh.y(n1), mesh.x(n2), mesh.y(n2), mesh.x(n3), mesh.y(n3),
                   0.0, 0.0, 0.0, 0.0};
  t.s12 = Side(t.x1, t.y1, t.x2, t.y2);
  t.s23 = Side(t.x2, t.y2, t.x3, t.y3);
  t.s31 = Side(t.x3, t.y3, t.x1, t.y1);
  t.area = HeronArea(t.s12, t.s23, t.s31);
  return t;
}

// The sub-triangles (p, 2, 3), (1, p, 3) and (1, 2, p) share one side each with the element;
// their sides are taken in the order TriArea takes them.
double ContainmentExcess(const CornerTriangle& t, double px, double py) {
  const double d1 = Side(px, py, t.x1, t.y1);
  const double d2 = Side(px, py, t.x2, t.y2);
  const double d3 = Side(px, py, t.x3, t.y3);
  const double a1 = HeronArea(d2, t.s23, d3);
  const double a2 = HeronArea(d1, d3, t.s31);
  const double a3 = HeronArea(t.s12, d2, d1);
  return a1 + a2 + a3 - t.area;
}

bool ContainsPoint(const CornerTriangle& t, double px, double py) {
  return ContainmentExcess(t, px, py) <= kAreaTolerance;
}

bool Contains(const MeshView& mesh, std::int32_t e, double px, double py) {
  return ContainsPoint(CornerTriangleOf(mesh, e), px, py);
}

Centroid CornerCentroid(const MeshView& mesh, std::int32_t e) {
  const std::int32_t n1 = mesh.node(e, 1), n2 = mesh.node(e, 2), n3 = mesh.node(e, 3);
  return {(mesh.x(n1) + mesh.x(n2) + mesh.x(n3)) / 3.0, (mesh.y(n1) + mesh.y(n2) + mesh.y(n3)) / 3.0};
}

double Distance(const Centroid& c, double px, double py) {
  return std::sqrt((c.x - px) * (c.x - px) + (c.y - py) * (c.y - py));
}

MeshView MeshOf(const SolverState& s) { return {s.coord.span(), s.elnod.span()}; }

std::int32_t FindElement(const MeshView& mesh, double px, double py) {
  double dmin = kFarthest;
  std::int32_t nearest = -1;
  const std::int32_t nel = mesh.nel();
  for (std::int32_t e = 1; e <= nel; ++e) {
    const double d = Distance(CornerCentroid(mesh, e), px, py);
    if (d <= dmin) {
      nearest = e;
      dmin = d;
      if (Contains(mesh, e, px, py)) break;
    }
  }
  return nearest < 1 ? 1 : nearest;
}

namespace {

// Share of the node box's larger extent added on every side: the region where the index is
// used. Trace and line points stay inside it; others go to the scan.
constexpr double kRegionWidening = 0.1;

// Bound on the round-off of one Heron area in units of the squared longest side: with every
// side, half-perimeter difference and product correctly rounded, the computed radicand is off
// by less than about 105 eps L^4, its root by less than 1.6e-7 L^2; the bound keeps a factor 6.
constexpr double kHeronSlack = 1.0e-6;

// Relative slack of the distance comparisons (far above the few ulps of a computed distance).
constexpr double kDistanceSlack = 1.0e-9;

// An element flatter than this (area against squared longest side) is listed everywhere: its
// margin could not be bounded reliably.
constexpr double kFlatness = 1.0e-8;

struct Box {
  double xlo, xhi, ylo, yhi;
};

// Distance beyond which a point can no longer pass the containment test of element e, for
// points whose sub-triangle sides do not exceed diameter; infinity when it cannot be bounded.
//
// Outside the triangle the excess of the three exact sub-areas over the element's area is twice
// the area the point adds to the convex hull, at least L dist(p, line) for an edge of length L
// whose line separates the point; some such edge lies at least delta sin(theta/2) from a point
// at distance delta, theta being the corner angle nearest the point. With sin(theta/2) >=
// sin(theta)/2 >= area / Lmax^2 the excess is at least delta * Lmin * area / Lmax^2; it must not
// exceed the tolerance plus the round-off of the four computed areas.
double ContainmentReach(const MeshView& mesh, std::int32_t e, double diameter) {
  double lmin = std::numeric_limits<double>::infinity();
  double lmax = 0.0;
  double xs[3], ys[3];
  for (int k = 0; k < 3; ++k) {
    xs[k] = mesh.x(mesh.node(e, k + 1));
    ys[k] = mesh.y(mesh.node(e, k + 1));
  }
  for (int k = 0; k < 3; ++k) {
    const double l = std::hypot(xs[(k + 1) % 3] - xs[k], ys[(k + 1) % 3] - ys[k]);
    lmin = std::min(lmin, l);
    lmax = std::max(lmax, l);
  }
  const double area =
      0.5 * std::fabs((xs[1] - xs[0]) * (ys[2] - ys[0]) - (xs[2] - xs[0]) * (ys[1] - ys[0]));
  if (!(area > kFlatness * lmax * lmax) || !(lmin > 0.0)) {
    return std::numeric_limits<double>::infinity();
  }
  const double excess = kAreaTolerance + 5.0 * kHeronSlack * diameter * diameter;
  return 2.0 * excess * lmax * lmax / (lmin * area);  // factor 2 over the bound
}

Box CornerBox(const MeshView& mesh, std::int32_t e) {
  Box b{mesh.x(mesh.node(e, 1)), mesh.x(mesh.node(e, 1)), mesh.y(mesh.node(e, 1)),
        mesh.y(mesh.node(e, 1))};
  for (int k = 2; k <= 3; ++k) {
    const std::int32_t n = mesh.node(e, k);
    b = {std::min(b.xlo, mesh.x(n)), std::max(b.xhi, mesh.x(n)), std::min(b.ylo, mesh.y(n)),
         std::max(b.yhi, mesh.y(n))};
  }
  return b;
}

// Compressed bucket lists from (cell, element) pairs given in increasing element order.
BucketLists Compress(std::size_t cells,
                     const std::vector<std::pair<std::int32_t, std::int32_t>>& pairs) {
  BucketLists b;
  std::vector<std::int32_t>& start = b.start;
  std::vector<std::int32_t>& list = b.list;
  start.assign(cells + 1, 0);
  for (const auto& [c, e] : pairs) ++start[static_cast<std::size_t>(c) + 1];
  for (std::size_t c = 0; c < cells; ++c) start[c + 1] += start[c];
  list.assign(pairs.size(), 0);
  std::vector<std::int32_t> fill(start.begin(), start.end() - 1);
  for (const auto& [c, e] : pairs) list[static_cast<std::size_t>(fill[std::size_t(c)]++)] = e;
  return b;
}

}  // namespace

PointLocator::PointLocator(const MeshView& mesh) : mesh_(mesh) {
  const std::int32_t nel = mesh.nel();
  if (nel < 1) return;
  Box nodes = CornerBox(mesh, 1);
  centroid_.reserve(static_cast<std::size_t>(nel));
  for (std::int32_t e = 1; e <= nel; ++e) {
    const Box b = CornerBox(mesh, e);
    if (!std::isfinite(b.xlo + b.xhi + b.ylo + b.yhi)) return;
    nodes = {std::min(nodes.xlo, b.xlo), std::max(nodes.xhi, b.xhi), std::min(nodes.ylo, b.ylo),
             std::max(nodes.yhi, b.yhi)};
    centroid_.push_back(CornerCentroid(mesh, e));
  }
  const double extent = std::max(nodes.xhi - nodes.xlo, nodes.yhi - nodes.ylo);
  if (!(extent > 0.0) || !std::isfinite(extent)) return;
  const double widen = kRegionWidening * extent;
  x0_ = nodes.xlo - widen;
  x1_ = nodes.xhi + widen;
  y0_ = nodes.ylo - widen;
  y1_ = nodes.yhi + widen;
  const double w = x1_ - x0_, h = y1_ - y0_;
  size_ = std::sqrt(w * h / nel);
  nx_ = std::clamp(static_cast<std::int32_t>(std::ceil(w / size_)), 1, 4 * nel + 4);
  ny_ = std::clamp(static_cast<std::int32_t>(std::ceil(h / size_)), 1, 4 * nel + 4);
  const auto cells = static_cast<std::size_t>(nx_) * static_cast<std::size_t>(ny_);

  std::vector<std::pair<std::int32_t, std::int32_t>> pairs;
  pairs.reserve(static_cast<std::size_t>(nel));
  for (std::int32_t e = 1; e <= nel; ++e) {
    const Centroid& c = centroid_[static_cast<std::size_t>(e - 1)];
    pairs.emplace_back(row(c.y) * nx_ + column(c.x), e);
  }
  byCentroid_ = Compress(cells, pairs);

  // The diameter of the region bounds every side of a sub-triangle of a point inside it.
  const double diameter = 1.001 * std::hypot(w, h);
  const std::size_t spread = std::max<std::size_t>(64, cells / 4);
  pairs.clear();
  triangle_.reserve(static_cast<std::size_t>(nel));
  reach_.reserve(static_cast<std::size_t>(nel));
  for (std::int32_t e = 1; e <= nel; ++e) {
    const double reach = ContainmentReach(mesh, e, diameter);
    const Box b = CornerBox(mesh, e);
    triangle_.push_back(CornerTriangleOf(mesh, e));
    reach_.push_back({b.xlo - reach, b.xhi + reach, b.ylo - reach, b.yhi + reach});
    const std::int32_t i0 = column(b.xlo - reach), i1 = column(b.xhi + reach);
    const std::int32_t j0 = row(b.ylo - reach), j1 = row(b.yhi + reach);
    const auto covered = static_cast<std::size_t>(i1 - i0 + 1) * static_cast<std::size_t>(j1 - j0 + 1);
    if (!std::isfinite(reach) || covered > spread) {
      anywhere_.push_back(e);
      continue;
    }
    for (std::int32_t j = j0; j <= j1; ++j) {
      for (std::int32_t i = i0; i <= i1; ++i) pairs.emplace_back(j * nx_ + i, e);
    }
  }
  maybeIn_ = Compress(cells, pairs);
  indexed_ = true;
}

std::int32_t PointLocator::column(double x) const {
  const double t = std::floor((x - x0_) / size_);
  if (!(t >= 0.0)) return 0;  // below the region, or NaN
  return t >= nx_ - 1 ? nx_ - 1 : static_cast<std::int32_t>(t);
}

std::int32_t PointLocator::row(double y) const {
  const double t = std::floor((y - y0_) / size_);
  if (!(t >= 0.0)) return 0;
  return t >= ny_ - 1 ? ny_ - 1 : static_cast<std::int32_t>(t);
}

bool PointLocator::inRegion(double px, double py) const {
  return px >= x0_ && px <= x1_ && py >= y0_ && py <= y1_;  // false for NaN
}

bool PointLocator::nearestSoFar(std::int32_t e, double d, double px, double py) const {
  if (!(d <= kFarthest)) return false;
  // Any earlier centroid strictly nearer than d lies within r of the point on both axes; one
  // cell more on every side covers the rounding of the cell indices.
  const double r = d * (1.0 + kDistanceSlack);
  const std::int32_t i0 = std::max(column(px - r) - 1, 0), i1 = std::min(column(px + r) + 1, nx_ - 1);
  const std::int32_t j0 = std::max(row(py - r) - 1, 0), j1 = std::min(row(py + r) + 1, ny_ - 1);
  for (std::int32_t j = j0; j <= j1; ++j) {
    for (std::int32_t i = i0; i <= i1; ++i) {
      const auto c = static_cast<std::size_t>(j * nx_ + i);
      for (auto k = byCentroid_.start[c]; k < byCentroid_.start[c + 1]; ++k) {
        const std::int32_t other = byCentroid_.list[static_cast<std::size_t>(k)];
        if (other >= e) break;  // lists run in increasing element order
        if (Distance(centroid_[static_cast<std::size_t>(other - 1)], px, py) < d) return false;
      }
    }
  }
  return true;
}

std::int32_t PointLocator::lastNearest(double px, double py) const {
  const std::int32_t ci = column(px), cj = row(py);
  double best = std::numeric_limits<double>::infinity();
  std::int32_t found = 0;
  const auto visit = [&](std::int32_t i, std::int32_t j) {
    if (i < 0 || i >= nx_ || j < 0 || j >= ny_) return;
    const auto c = static_cast<std::size_t>(j * nx_ + i);
    for (auto k = byCentroid_.start[c]; k < byCentroid_.start[c + 1]; ++k) {
      const std::int32_t e = byCentroid_.list[static_cast<std::size_t>(k)];
      const double d = Distance(centroid_[static_cast<std::size_t>(e - 1)], px, py);
      if (d <= kFarthest && (d < best || (d == best && e > found))) {
        best = d;
        found = e;
      }
    }
  };
  const std::int32_t rings = std::max(nx_, ny_);
  for (std::int32_t k = 0; k <= rings; ++k) {
    if (k == 0) {
      visit(ci, cj);
    } else {
      for (std::int32_t i = ci - k; i <= ci + k; ++i) {
        visit(i, cj - k);
        visit(i, cj + k);
      }
      for (std::int32_t j = cj - k + 1; j <= cj + k - 1; ++j) {
        visit(ci - k, j);
        visit(ci + k, j);
      }
    }
    // A centroid k + 1 or more rings out lies at least (k - 1) cells from the point (one cell
    // lost to the point's place in its own cell, one to the rounding of the cell indices).
    if (found > 0 && (k - 1) * size_ > best * (1.0 + kDistanceSlack)) break;
  }
  return found > 0 ? found : 1;
}

std::int32_t PointLocator::Find(double px, double py) const {
  if (!indexed_ || !inRegion(px, py)) return FindElement(mesh_, px, py);
  const auto c = static_cast<std::size_t>(row(py) * nx_ + column(px));
  // The candidates of the containment rule in increasing element order: the bucket merged with
  // the elements listed everywhere.
  auto k = static_cast<std::size_t>(maybeIn_.start[c]);
  const auto kend = static_cast<std::size_t>(maybeIn_.start[c + 1]);
  std::size_t a = 0;
  while (k < kend || a < anywhere_.size()) {
    std::int32_t e;
    if (a == anywhere_.size() || (k < kend && maybeIn_.list[k] < anywhere_[a])) {
      e = maybeIn_.list[k++];
    } else {
      e = anywhere_[a++];
    }
    const Reach& r = reach_[static_cast<std::size_t>(e - 1)];
    if (!(px >= r.xlo && px <= r.xhi && py >= r.ylo && py <= r.yhi)) continue;  // beyond reach
    if (!ContainsPoint(triangle_[static_cast<std::size_t>(e - 1)], px, py)) continue;
    const double d = Distance(centroid_[static_cast<std::size_t>(e - 1)], px, py);
    if (nearestSoFar(e, d, px, py)) return e;
  }
  return lastNearest(px, py);
}

namespace {

std::size_t At(std::int32_t n) { return static_cast<std::size_t>(n - 1); }

}  // namespace

NodeFields FieldsOf(const SolverState& s) {
  return {s.vel.span(),  s.eri.span(),  s.er11.span(), s.er22.span(),
          s.er12.span(), s.er33.span(), s.sigi.span()};
}

PointValues InterpPoint(const MeshView& mesh, const NodeFields& fields, std::int32_t e, double px,
                        double py) {
  assert(e >= 1 && e <= mesh.nel());
  const std::int32_t n1 = mesh.node(e, 1), n2 = mesh.node(e, 2), n3 = mesh.node(e, 3);
  const double x1 = mesh.x(n1), y1 = mesh.y(n1);
  const double x2 = mesh.x(n2), y2 = mesh.y(n2);
  const double x3 = mesh.x(n3), y3 = mesh.y(n3);
  const double d = x1 * (y2 - y3) + x2 * (y3 - y1) + x3 * (y1 - y2);
  const double l1 = ((x2 * y3 - x3 * y2) + (y2 - y3) * px + (x3 - x2) * py) / d;
  const double l2 = ((x3 * y1 - x1 * y3) + (y3 - y1) * px + (x1 - x3) * py) / d;
  const double l3 = ((x1 * y2 - x2 * y1) + (y1 - y2) * px + (x2 - x1) * py) / d;
  const auto mix = [&](std::span<const double> f) {
    return l1 * f[At(n1)] + l2 * f[At(n2)] + l3 * f[At(n3)];
  };
  const auto mixVel = [&](int c) {
    return l1 * fields.vel[2 * At(n1) + c] + l2 * fields.vel[2 * At(n2) + c] +
           l3 * fields.vel[2 * At(n3) + c];
  };
  PointValues v;
  v.u1 = mixVel(0);
  v.u2 = mixVel(1);
  v.eri = mix(fields.eri);
  v.r11 = mix(fields.er11);
  v.r22 = mix(fields.er22);
  v.r12 = mix(fields.er12);
  v.r33 = mix(fields.er33);
  v.sigi = mix(fields.sigi);
  return v;
}

}  // namespace plovar
