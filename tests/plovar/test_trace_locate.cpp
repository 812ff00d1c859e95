// Point location and interpolation of the strain trace and the thermal line.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "plovar/analysis/point_location.h"
#include "test_trace_mesh.h"

namespace plovar {
namespace {

struct AreaCase {
  double x1, y1, x2, y2, x3, y3, area;
};

TEST(TriArea, HandComputedAreasWhateverTheOrientation) {
  const AreaCase cases[] = {
      {0, 0, 3, 0, 0, 4, 6.0},  // 3-4-5 right triangle
      {0, 0, 0, 4, 3, 0, 6.0},  // the same, clockwise
      {1, 1, 3, 1, 2, 3, 2.0},  // isosceles, base 2, height 2
      {0, 0, 1, 1, 2, 2, 0.0},  // collinear
      {5, 5, 5, 5, 5, 5, 0.0},  // a point
  };
  for (const AreaCase& c : cases) {
    EXPECT_NEAR(TriArea(c.x1, c.y1, c.x2, c.y2, c.x3, c.y3), c.area, 1e-12);
  }
}

TEST(TriArea, FlatTrianglesNeverGiveANegativeOrUndefinedArea) {
  // Near-collinear points whose half-perimeter products round below zero.
  for (int k = 0; k < 2000; ++k) {
    const double t = 0.001 * k;
    const double a = TriArea(0.0, 0.0, 1.0 + t, 1e-9 * t, 2.0 + 3.0 * t, 0.0);
    const double b = TriArea(t, t, 0.1 + 2.0 * t, 0.1 + 2.0 * t, 0.3 + 1.7 * t, 0.3 + 1.7 * t);
    EXPECT_GE(a, 0.0);
    EXPECT_GE(b, 0.0);
    EXPECT_FALSE(std::isnan(a) || std::isnan(b));
  }
}

// A mesh given by corner triangles only; mid-side slots repeat corner 1 (they take no part).
struct CornerMesh {
  std::vector<double> coord;
  std::vector<std::int32_t> elnod;
  MeshView view() const { return {coord, elnod}; }
  void add(std::int32_t a, std::int32_t b, std::int32_t c) {
    elnod.insert(elnod.end(), {a, b, c, a, a, a});
  }
};

// Big triangle (0,0),(4,0),(0,4) with centroid (4/3,4/3) and a thin one beyond its hypotenuse,
// (4,0),(2.2,2.2),(0,4) with centroid (31/15,31/15). The point (1.9,1.9) lies in the big one
// but nearer the thin one's centroid.
CornerMesh BigAndThin(bool bigFirst) {
  CornerMesh m;
  m.coord = {0, 0, 4, 0, 0, 4, 2.2, 2.2};
  if (bigFirst) {
    m.add(1, 2, 3);
    m.add(2, 4, 3);
  } else {
    m.add(2, 4, 3);
    m.add(1, 2, 3);
  }
  return m;
}

TEST(FindElement, StopsAtTheFirstContainingElementThatIsNearestSoFar) {
  const CornerMesh m = BigAndThin(true);
  EXPECT_EQ(FindElement(m.view(), 1.9, 1.9), 1);  // contains it; the scan stops there
  EXPECT_EQ(FindElement(m.view(), 2.6, 1.5), 2);  // inside the thin one only
}

TEST(FindElement, AContainingElementBehindANearerCentroidIsNotTaken) {
  const CornerMesh m = BigAndThin(false);
  // The thin element (now number 1) is nearest and does not contain the point; the big one is
  // farther, so it never becomes a candidate: the result is the nearest centroid.
  EXPECT_EQ(FindElement(m.view(), 1.9, 1.9), 1);
}

TEST(FindElement, OutsideTheMeshTheNearestCentroidWinsAndTheLaterOneOnTies) {
  CornerMesh m;
  // Centroids exactly at (1,0) and (-1,0); the point (0,5) is equally far from both.
  m.coord = {0, -1, 3, -1, 0, 2, -3, -1};
  m.add(1, 2, 3);
  m.add(1, 3, 4);
  EXPECT_EQ(FindElement(m.view(), 0.0, 5.0), 2);
  EXPECT_EQ(FindElement(m.view(), 0.1, 5.0), 1);
  EXPECT_EQ(FindElement(m.view(), -0.1, 5.0), 2);
}

TEST(FindElement, ContainmentAllowsTheAbsoluteAreaTolerance) {
  // One unit cell: element 1 below the diagonal z = r, element 2 above it. Points just above
  // the diagonal lie in element 2 and nearer its centroid, but element 1 comes first: within
  // the area excess of 0.001 it counts as containing them and the scan stops there.
  const SolverState s = testing::RectMesh(0.0, 1.0, 0.0, 1.0, 1, 1);
  EXPECT_EQ(FindElement(MeshOf(s), 0.5, 0.5004), 1);  // area excess 0.0004
  EXPECT_EQ(FindElement(MeshOf(s), 0.5, 0.503), 2);   // area excess 0.003
}

TEST(FindElement, MeshWithoutElementsGivesOne) {
  const CornerMesh m;
  EXPECT_EQ(FindElement(m.view(), 0.0, 0.0), 1);
}

TEST(FindElement, FindsTheContainingElementOfARegularMesh) {
  const SolverState s = testing::RectMesh(0.0, 4.0, 0.0, 3.0, 4, 3);
  const MeshView mesh = MeshOf(s);
  // Cell (i, j) holds elements 2(3j+i)+1 (below the diagonal) and 2(3j+i)+2 (above it).
  for (int j = 0; j < 3; ++j) {
    for (int i = 0; i < 4; ++i) {
      const std::int32_t lower = 2 * (4 * j + i) + 1;
      EXPECT_EQ(FindElement(mesh, i + 0.7, j + 0.2), lower);
      EXPECT_EQ(FindElement(mesh, i + 0.2, j + 0.7), lower + 1);
    }
  }
}

TEST(InterpPoint, ReproducesALinearFieldExactlyInsideAndOutside) {
  SolverState s = testing::RectMesh(0.0, 2.0, 1.0, 3.0, 2, 2);
  // Distort the inner corner so the triangles are general.
  s.coord(1, 5) = 1.13;
  s.coord(2, 5) = 2.21;
  const auto f = [](double a, double b, double c, double x, double y) { return a + b * x + c * y; };
  for (std::int32_t i = 1; i <= s.nnod; ++i) {
    const double x = s.coord(1, i), y = s.coord(2, i);
    const bool mid = i > s.ncorn;  // mid-side values are garbage: they must not enter
    s.vel(1, i) = mid ? 1e30 : f(1, 2, 3, x, y);
    s.vel(2, i) = mid ? 1e30 : f(-1, 0.5, 0.25, x, y);
    s.eri(i) = mid ? 1e30 : f(2, -1, 1, x, y);
    s.er11(i) = mid ? 1e30 : f(0, 1, 0, x, y);
    s.er22(i) = mid ? 1e30 : f(0, 0, 1, x, y);
    s.er12(i) = mid ? 1e30 : f(3, 0, 0, x, y);
    s.er33(i) = mid ? 1e30 : f(1, 1, 1, x, y);
    s.sigi(i) = mid ? 1e30 : f(100, -7, 5, x, y);
  }
  const MeshView mesh = MeshOf(s);
  const NodeFields fields = FieldsOf(s);
  const double points[][2] = {{0.3, 1.2}, {1.5, 2.9}, {1.13, 2.21}, {0.9, 1.9}, {2.5, 0.5}};
  for (const auto& p : points) {
    const double x = p[0], y = p[1];
    for (std::int32_t e = 1; e <= s.nel; ++e) {
      const PointValues v = InterpPoint(mesh, fields, e, x, y);
      EXPECT_NEAR(v.u1, f(1, 2, 3, x, y), 1e-12);
      EXPECT_NEAR(v.u2, f(-1, 0.5, 0.25, x, y), 1e-12);
      EXPECT_NEAR(v.eri, f(2, -1, 1, x, y), 1e-12);
      EXPECT_NEAR(v.r11, x, 1e-12);
      EXPECT_NEAR(v.r22, y, 1e-12);
      EXPECT_NEAR(v.r12, 3.0, 1e-12);
      EXPECT_NEAR(v.r33, f(1, 1, 1, x, y), 1e-12);
      EXPECT_NEAR(v.sigi, f(100, -7, 5, x, y), 1e-11);
    }
  }
}

TEST(InterpPoint, ReadsNegativeConnectivityEntriesByAbsoluteValue) {
  SolverState s = testing::RectMesh(0.0, 1.0, 0.0, 1.0, 1, 1);
  for (std::int32_t i = 1; i <= s.nnod; ++i) s.sigi(i) = s.coord(1, i) + 10.0 * s.coord(2, i);
  const PointValues before = InterpPoint(MeshOf(s), FieldsOf(s), 1, 0.6, 0.3);
  s.elnod(2, 1) = -s.elnod(2, 1);
  const PointValues after = InterpPoint(MeshOf(s), FieldsOf(s), 1, 0.6, 0.3);
  EXPECT_DOUBLE_EQ(before.sigi, 3.6);
  EXPECT_DOUBLE_EQ(after.sigi, before.sigi);
  EXPECT_EQ(FindElement(MeshOf(s), 0.6, 0.3), 1);
}

}  // namespace
}  // namespace plovar
