// Element tables of the six-node triangle: the rule constants, partition of unity, the
// tabulated values at the centroid and on edge 3, and the exactness of the two rules.

#include <cmath>

#include "plovar/state/elem_tables.h"
#include "tests/plovar/test_frame_mesh.h"

namespace plovar {
namespace {

// Checks the shape-function tables of the triangle against closed-form values, identities and
// exact constants. Before each test SetUp has ElemTablesIni fill tri, with seven interior points,
// and edge, with three points on each of three edges; the test bodies then only read them. Table
// indices start at 1, so expected values held in plain arrays are read at i - 1.
class ElemTables : public ::testing::Test {
 protected:
  void SetUp() override { ElemTablesIni(tri, edge); }
  TriTable tri;
  Fixed1<EdgeTable, 3> edge;
};

// The coordinates of the points add up to 1 only within single-precision rounding.
constexpr double kSingle = 1e-7;

TEST_F(ElemTables, PartitionOfUnityAtEveryPoint) {
  for (std::int32_t p = 1; p <= 7; ++p) {
    double n = 0.0, dx = 0.0, dy = 0.0, m = 0.0;
    for (std::int32_t i = 1; i <= 6; ++i) {
      n += tri.shp(i, p);
      dx += tri.dnx(i, p);
      dy += tri.dny(i, p);
    }
    for (std::int32_t k = 1; k <= 3; ++k) m += tri.lin(k, p);
    EXPECT_NEAR(n, 1.0, kSingle) << "point " << p;
    EXPECT_NEAR(dx, 0.0, kSingle) << "point " << p;
    EXPECT_NEAR(dy, 0.0, kSingle) << "point " << p;
    EXPECT_NEAR(m, 1.0, kSingle) << "point " << p;
  }
  // The L terms of the derivatives cancel when summed over the six nodes, so the bound here can be
  // far tighter than kSingle.
  for (std::int32_t k = 1; k <= 3; ++k) {
    for (std::int32_t p = 1; p <= 3; ++p) {
      double dx = 0.0, dy = 0.0;
      for (std::int32_t i = 1; i <= 6; ++i) {
        dx += edge(k).dnx(i, p);
        dy += edge(k).dny(i, p);
      }
      EXPECT_NEAR(dx, 0.0, 1e-14) << "edge " << k << " point " << p;
      EXPECT_NEAR(dy, 0.0, 1e-14) << "edge " << k << " point " << p;
    }
  }
}

TEST_F(ElemTables, CentroidValues) {
  // With L1 = L2 = L3 = 1/3 a corner gives L (2L - 1) = -1/9 and a mid-side node 4 * 1/3 * 1/3 =
  // 4/9.
  const double n[6] = {-1.0 / 9, -1.0 / 9, -1.0 / 9, 4.0 / 9, 4.0 / 9, 4.0 / 9};
  const double dx[6] = {1.0 / 3, 0.0, -1.0 / 3, 0.0, 4.0 / 3, -4.0 / 3};
  for (std::int32_t i = 1; i <= 6; ++i) {
    EXPECT_NEAR(tri.shp(i, 1), n[i - 1], 1e-15);
    EXPECT_NEAR(tri.dnx(i, 1), dx[i - 1], 1e-15);
  }
  EXPECT_EQ(tri.lin(1, 1), 0.33333333333333331);
  // Exact on purpose: this is 0.1125 rounded to single precision, and the double 0.1125, about
  // 3e-9 away, would fail.
  EXPECT_EQ(tri.wt(1), 0.11249999701976776);
}

TEST_F(ElemTables, SinglePrecisionRuleConstants) {
  EXPECT_EQ(tri.lin(1, 2), 0.0597158707678318);   // d
  EXPECT_EQ(tri.lin(2, 2), 0.47014206647872925);  // c
  EXPECT_EQ(tri.lin(1, 5), 0.79742699861526489);  // b
  EXPECT_EQ(tri.lin(2, 5), 0.10128650814294815);  // a
  EXPECT_EQ(tri.lin(3, 7), 0.79742699861526489);
  EXPECT_EQ(tri.wt(2), 0.066197074949741364);
  EXPECT_EQ(tri.wt(7), 0.062969587743282318);
  double sum = 0.0;
  for (std::int32_t p = 1; p <= 7; ++p) sum += tri.wt(p);
  EXPECT_NEAR(sum, 0.5, 2e-8);
  // The rounded weights fall 1.5e-8 short of the area 0.5; weights in full double precision would
  // pass the line above but fail here.
  EXPECT_NEAR(sum, 0.4999999850988388, 1e-16);
  for (std::int32_t k = 1; k <= 3; ++k) {
    EXPECT_EQ(edge(k).wt(1), 0.55555558204650879);
    EXPECT_EQ(edge(k).wt(2), 0.8888888955116272);
    EXPECT_NEAR(edge(k).wt(1) + edge(k).wt(2) + edge(k).wt(3), 2.0, 1e-7);
  }
  // First point of edge 3 at L1 = 0.5 + r: dN1/dxi = 4 L1 - 1.
  EXPECT_NEAR((edge(3).dnx(1, 1) + 1.0) / 4.0, 0.5 + 0.3872983423156682, 1e-15);
}

TEST_F(ElemTables, EdgeNodeListsAndMiddleOfEdge3) {
  // Each row runs corner, mid-side node, corner, and edge k lies opposite corner k.
  const std::int8_t nod[3][3] = {{2, 6, 3}, {3, 4, 1}, {1, 5, 2}};
  for (std::int32_t k = 1; k <= 3; ++k) {
    for (std::int32_t j = 1; j <= 3; ++j) EXPECT_EQ(edge(k).nod(j), nod[k - 1][j - 1]);
  }
  // At the middle of edge 3, L1 = L2 = 0.5 and L3 = 0, so dN5/dxi = 4 L2 = 2; such values are
  // exact in binary, which allows EXPECT_EQ.
  const double dx[6] = {1, 0, 1, -2, 2, -2};
  const double dy[6] = {0, 1, 1, -2, 2, -2};
  for (std::int32_t i = 1; i <= 6; ++i) {
    EXPECT_EQ(edge(3).dnx(i, 2), dx[i - 1]);
    EXPECT_EQ(edge(3).dny(i, 2), dy[i - 1]);
  }
}

// The seven-point rule integrates xi^a eta^b exactly up to degree 5: a! b! / (a + b + 2)!.
TEST_F(ElemTables, SevenPointRuleIsExactToDegreeFive) {
  const auto factorial = [](int n) {
    double f = 1.0;
    for (int k = 2; k <= n; ++k) f *= k;
    return f;
  };
  for (int a = 0; a <= 5; ++a) {
    for (int b = 0; a + b <= 5; ++b) {
      double q = 0.0;
      for (std::int32_t p = 1; p <= 7; ++p) {
        q += tri.wt(p) * std::pow(tri.lin(1, p), a) * std::pow(tri.lin(2, p), b);
      }
      // For a = 1, b = 2 this is 1 * 2 / 5! = 1/60.
      const double exact = factorial(a) * factorial(b) / factorial(a + b + 2);
      EXPECT_NEAR(q, exact, 1e-7) << "xi^" << a << " eta^" << b;
    }
  }
}

}  // namespace
}  // namespace plovar
