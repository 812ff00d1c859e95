#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "progon/element_geometry.h"

namespace {

using progon::Mat2;

// Derivatives of the bilinear shape functions (corners (-1,-1), (1,-1), (1,1), (-1,1)) at the
// given local points; entry (i, k) at i + 4*k.
struct BilinearTables {
  std::vector<double> dxi, deta;
};

BilinearTables bilinear(const std::vector<std::array<double, 2>>& points) {
  constexpr double xc[4] = {-1, 1, 1, -1};
  constexpr double yc[4] = {-1, -1, 1, 1};
  BilinearTables t;
  for (const auto& [xi, eta] : points) {
    for (int i = 0; i < 4; ++i) {
      t.dxi.push_back(xc[i] * (1 + eta * yc[i]) / 4);
      t.deta.push_back(yc[i] * (1 + xi * xc[i]) / 4);
    }
  }
  return t;
}

void expectMat(const Mat2& actual, const Mat2& expected) {
  for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(actual[i], expected[i]) << "entry " << i;
}

TEST(Jacobian, UnitSquareCounterClockwiseAndClockwise) {
  const BilinearTables t = bilinear({{0.0, 0.0}, {0.5, -0.5}});
  for (int k = 1; k <= 2; ++k) {  // an affine map has the same Jacobian at every point
    progon::JacobianAt map = progon::Jacobian(k, 4, t.dxi, t.deta, std::vector<double>{0, 1, 1, 0},
                                              std::vector<double>{0, 0, 1, 1});
    EXPECT_DOUBLE_EQ(map.detJ, 0.25);
    expectMat(map.J, {0.5, 0, 0, 0.5});
    expectMat(map.Jinv, {2, 0, 0, 2});
    map = progon::Jacobian(k, 4, t.dxi, t.deta, std::vector<double>{0, 0, 1, 1},
                           std::vector<double>{0, 1, 1, 0});
    EXPECT_DOUBLE_EQ(map.detJ, -0.25);
    expectMat(map.J, {0, 0.5, 0.5, 0});  // J12 = J21 = 0.5, stored column by column
    expectMat(map.Jinv, {0, 2, 2, 0});
  }
}

TEST(Jacobian, TrapezoidAtSecondPoint) {
  // Corners (0,0), (2,0), (1.5,1), (0.5,1): at (xi, eta) = (0.5, -0.5) the map gives
  // J11 = (3 - eta)/4 = 0.875, J12 = 0, J21 = -xi/4 = -0.125, J22 = 0.5.
  const BilinearTables t = bilinear({{0.0, 0.0}, {0.5, -0.5}});
  const progon::JacobianAt map = progon::Jacobian(
      2, 4, t.dxi, t.deta, std::vector<double>{0, 2, 1.5, 0.5}, std::vector<double>{0, 0, 1, 1});
  expectMat(map.J, {0.875, -0.125, 0.0, 0.5});
  EXPECT_DOUBLE_EQ(map.detJ, 0.4375);
  expectMat(map.Jinv, {0.5 / 0.4375, 0.125 / 0.4375, 0.0, 0.875 / 0.4375});
}

// On the trapezoid, the global derivatives at a point reproduce the gradient of any linear field
// exactly (the bilinear map represents it), and the measure sums to the area over a 2 x 2 rule.
TEST(EvaluatePoint, GradientsOfALinearFieldAndTheArea) {
  const double g = 0.5773502691896257;
  const BilinearTables t = bilinear({{-g, -g}, {g, -g}, {g, g}, {-g, g}});
  const std::vector<double> w = {1, 1, 1, 1};
  const progon::RuleTables rule{4, w, t.dxi, t.deta};
  const std::vector<double> x = {0, 2, 1.5, 0.5}, y = {0, 0, 1, 1};
  std::array<double, 4> f{};  // f = 3x - 2y + 1 at the corners
  for (int i = 0; i < 4; ++i) f[i] = 3 * x[i] - 2 * y[i] + 1;
  double area = 0.0;
  for (int k = 1; k <= 4; ++k) {
    const progon::PointGeometry<4> p = progon::EvaluatePoint<4>(rule, k, x, y);
    double fx = 0.0, fy = 0.0;
    for (int i = 0; i < 4; ++i) {
      fx += p.dNdx[i] * f[i];
      fy += p.dNdy[i] * f[i];
    }
    EXPECT_NEAR(fx, 3.0, 1e-14) << "point " << k;
    EXPECT_NEAR(fy, -2.0, 1e-14) << "point " << k;
    EXPECT_EQ(p.weightDetJ, p.detJ * w[k - 1]);
    area += p.weightDetJ;
  }
  EXPECT_NEAR(area, 1.5, 1e-14);  // (2 + 1) / 2 * 1
}

TEST(Inv2, ProductWithTheMatrixIsTheIdentity) {
  const Mat2 J = {3.0, -1.5, 0.25, 2.0};
  const Mat2 Jinv = progon::Inv2(J, progon::Det2(J));
  EXPECT_DOUBLE_EQ(progon::Det2(J), 3.0 * 2.0 - 0.25 * -1.5);
  // (J Jinv)(r, c) = sum_m J(r, m) Jinv(m, c), column by column storage.
  for (int r = 0; r < 2; ++r) {
    for (int c = 0; c < 2; ++c) {
      const double v = J[r] * Jinv[2 * c] + J[r + 2] * Jinv[1 + 2 * c];
      EXPECT_NEAR(v, r == c ? 1.0 : 0.0, 1e-15);
    }
  }
}

}  // namespace
