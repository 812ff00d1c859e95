// The indexed point location against the full scan: the same element for every point, ties and
// the containment tolerance included.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "plovar/analysis/point_location.h"

namespace plovar {
namespace {

struct MeshCase {
  std::string name;
  int nr, nz;         // cells across and along
  double width;       // extent across; along it is 2.5 times as much
  double offset;      // added to every coordinate
  double jitter;      // share of a cell that interior corners move by
  double grading;     // exponent of the spacing across (1: uniform)
  int slivers;        // near-flat elements added along the lower edge
  bool shuffled;      // elements in random order, corners rotated
};

void PrintTo(const MeshCase& c, std::ostream* os) { *os << c.name; }

struct Mesh {
  std::vector<double> coord;
  std::vector<std::int32_t> elnod;
  MeshView view() const { return {coord, elnod}; }
};

// A graded, distorted grid of triangles (two per cell), optionally with sliver elements beside
// the lower edge and in a random element order.
Mesh Build(const MeshCase& c, std::mt19937& rng) {
  Mesh m;
  const double length = 2.5 * c.width;
  std::uniform_real_distribution<double> u(-0.5, 0.5);
  const auto corner = [&](int i, int j) { return j * (c.nr + 1) + i + 1; };
  for (int j = 0; j <= c.nz; ++j) {
    for (int i = 0; i <= c.nr; ++i) {
      const bool inner = i > 0 && i < c.nr && j > 0 && j < c.nz;
      const double s = std::pow(static_cast<double>(i) / c.nr, c.grading);
      const double dx = c.width / c.nr, dz = length / c.nz;
      double x = c.width * s, z = length * j / c.nz;
      if (inner) {
        x += c.jitter * dx * u(rng) * std::pow(s, c.grading - 1.0);
        z += c.jitter * dz * u(rng);
      }
      m.coord.push_back(c.offset + x);
      m.coord.push_back(c.offset + z);
    }
  }
  std::vector<std::array<std::int32_t, 3>> tri;
  for (int j = 0; j < c.nz; ++j) {
    for (int i = 0; i < c.nr; ++i) {
      tri.push_back({corner(i, j), corner(i + 1, j), corner(i + 1, j + 1)});
      tri.push_back({corner(i, j), corner(i + 1, j + 1), corner(i, j + 1)});
    }
  }
  for (int k = 0; k < c.slivers; ++k) {
    // A corner just below the midpoint of a lower edge: a flat triangle under the mesh.
    const std::int32_t a = corner(k % c.nr, 0), b = corner(k % c.nr + 1, 0);
    const auto n = static_cast<std::int32_t>(m.coord.size() / 2) + 1;
    const double xa = m.coord[2 * (a - 1)], xb = m.coord[2 * (b - 1)];
    m.coord.push_back((xa + xb) / 2.0);
    m.coord.push_back(c.offset - 1e-9 * c.width);
    tri.push_back({a, n, b});
  }
  std::vector<std::size_t> order(tri.size());
  std::iota(order.begin(), order.end(), 0);
  if (c.shuffled) std::shuffle(order.begin(), order.end(), rng);
  for (std::size_t k : order) {
    auto t = tri[k];
    if (c.shuffled) std::rotate(t.begin(), t.begin() + static_cast<long>(rng() % 3), t.end());
    // Mid-side slots repeat a corner (they take no part); a negative entry as the solver leaves.
    m.elnod.insert(m.elnod.end(), {t[0], -t[1], t[2], t[0], t[1], t[2]});
  }
  return m;
}

// Points that stress the rules: anywhere over and around the mesh, on element edges and corners,
// just off edges within and beyond the tolerance, and at centroids (distance ties).
std::vector<std::array<double, 2>> Points(const Mesh& m, double width, double offset,
                                          std::mt19937& rng) {
  std::vector<std::array<double, 2>> pts;
  const MeshView v = m.view();
  std::uniform_real_distribution<double> t(0.0, 1.0);
  const double length = 2.5 * width;
  for (int k = 0; k < 600; ++k) {
    pts.push_back({offset - 0.3 * width + 1.6 * width * t(rng),
                   offset - 0.3 * length + 1.6 * length * t(rng)});
  }
  std::uniform_int_distribution<std::int32_t> pick(1, v.nel());
  const double offs[] = {0.0, 1e-6, -1e-6, 1e-4, -1e-4, 1e-3 * width, -1e-3 * width};
  for (int k = 0; k < 600; ++k) {
    const std::int32_t e = pick(rng);
    const int a = 1 + static_cast<int>(rng() % 3), b = 1 + a % 3;
    const double xa = v.x(v.node(e, a)), ya = v.y(v.node(e, a));
    const double xb = v.x(v.node(e, b)), yb = v.y(v.node(e, b));
    const double s = k % 5 == 0 ? 0.0 : (k % 5 == 1 ? 0.5 : t(rng));
    const double len = std::hypot(xb - xa, yb - ya);
    const double o = offs[static_cast<std::size_t>(k) % std::size(offs)];
    pts.push_back({xa + s * (xb - xa) - o * (yb - ya) / len, ya + s * (yb - ya) + o * (xb - xa) / len});
  }
  for (int k = 0; k < 100; ++k) {
    const Centroid c = CornerCentroid(v, pick(rng));
    pts.push_back({c.x, c.y});
  }
  pts.push_back({offset + 1e6 * width, offset});  // far outside: the scan's own answer
  return pts;
}

class IndexedLocation : public ::testing::TestWithParam<MeshCase> {};

TEST_P(IndexedLocation, TakesTheElementOfTheFullScan) {
  const MeshCase& c = GetParam();
  std::mt19937 rng(12345u + static_cast<unsigned>(c.nr * 31 + c.nz));
  const Mesh m = Build(c, rng);
  const PointLocator where(m.view());
  int mismatches = 0;
  for (const auto& p : Points(m, c.width, c.offset, rng)) {
    const std::int32_t scan = FindElement(m.view(), p[0], p[1]);
    const std::int32_t indexed = where.Find(p[0], p[1]);
    if (scan != indexed && ++mismatches <= 5) {
      ADD_FAILURE() << "point (" << p[0] << ", " << p[1] << "): scan " << scan << ", index "
                    << indexed;
    }
  }
  EXPECT_EQ(mismatches, 0);
}

INSTANTIATE_TEST_SUITE_P(
    DistortedMeshes, IndexedLocation,
    ::testing::Values(
        MeshCase{"UniformInOrder", 8, 20, 10.0, 0.0, 0.0, 1.0, 0, false},
        MeshCase{"JitteredShuffled", 12, 30, 10.0, 0.0, 0.6, 1.0, 0, true},
        MeshCase{"GradedShuffled", 16, 24, 10.0, 0.0, 0.4, 2.5, 0, true},
        MeshCase{"SliversInOrder", 10, 20, 10.0, 0.0, 0.3, 1.0, 6, false},
        MeshCase{"SliversShuffled", 10, 20, 10.0, 0.0, 0.3, 1.0, 6, true},
        // Metre-sized: the tolerance spans many elements.
        MeshCase{"SmallUnits", 10, 25, 0.01, 0.0, 0.5, 1.0, 0, true},
        // Far from the origin: round-off of the coordinates.
        MeshCase{"OffsetCoordinates", 10, 25, 10.0, 1000.0, 0.5, 1.0, 0, true},
        MeshCase{"Fine", 40, 100, 10.0, 0.0, 0.5, 1.5, 0, true},
        MeshCase{"OneCell", 1, 1, 1.0, 0.0, 0.0, 1.0, 0, false}),
    [](const ::testing::TestParamInfo<MeshCase>& info) { return info.param.name; });

// The prepared triangle takes the element's sides once; its area excess must be the one of the
// four Heron areas of the corner points, bit for bit, at points on and near the edges.
TEST(IndexedLocation, ThePreparedTriangleTestsAsTheFourAreasOfTheCorners) {
  const MeshCase c{"Jittered", 12, 30, 10.0, 0.0, 0.6, 1.0, 6, true};
  std::mt19937 rng(777u);
  const Mesh m = Build(c, rng);
  const MeshView v = m.view();
  int disagreements = 0;
  for (const auto& p : Points(m, c.width, c.offset, rng)) {
    for (std::int32_t e = 1; e <= v.nel(); ++e) {
      const double x1 = v.x(v.node(e, 1)), y1 = v.y(v.node(e, 1));
      const double x2 = v.x(v.node(e, 2)), y2 = v.y(v.node(e, 2));
      const double x3 = v.x(v.node(e, 3)), y3 = v.y(v.node(e, 3));
      const double excess = TriArea(p[0], p[1], x2, y2, x3, y3) +
                            TriArea(x1, y1, p[0], p[1], x3, y3) +
                            TriArea(x1, y1, x2, y2, p[0], p[1]) - TriArea(x1, y1, x2, y2, x3, y3);
      const CornerTriangle t = CornerTriangleOf(v, e);
      if (ContainmentExcess(t, p[0], p[1]) != excess) ++disagreements;
      if (ContainsPoint(t, p[0], p[1]) != Contains(v, e, p[0], p[1])) ++disagreements;
    }
  }
  EXPECT_EQ(disagreements, 0);
}

TEST(IndexedLocation, EqualCentroidDistancesGoToTheLaterElementLikeTheScan) {
  // Two triangles mirrored about x = 0; points on the mirror line are equally far from both
  // centroids, outside both.
  Mesh m;
  m.coord = {-2, 0, -1, 0, -1, 1, 2, 0, 1, 0, 1, 1};
  m.elnod = {1, 2, 3, 1, 2, 3, 4, 5, 6, 4, 5, 6};
  const PointLocator where(m.view());
  for (const double y : {-0.5, 0.0, 1.0 / 3.0, 0.9, 1.2}) {
    EXPECT_EQ(where.Find(0.0, y), FindElement(m.view(), 0.0, y)) << y;
    EXPECT_EQ(where.Find(0.0, y), 2) << y;
  }
}

TEST(IndexedLocation, WithoutElementsGivesOneLikeTheScan) {
  const Mesh m;
  EXPECT_EQ(PointLocator(m.view()).Find(0.5, 0.5), 1);
}

}  // namespace
}  // namespace plovar
