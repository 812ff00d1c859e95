#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "progon/element_helpers.h"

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
  Mat2 J, Jinv;
  double det = 0;
  for (int k = 1; k <= 2; ++k) {  // an affine map has the same Jacobian at every point
    progon::Jacobian(J, Jinv, k, 2, 4, t.dxi, t.deta, std::vector<double>{0, 1, 1, 0},
                     std::vector<double>{0, 0, 1, 1}, det);
    EXPECT_DOUBLE_EQ(det, 0.25);
    expectMat(J, {0.5, 0, 0, 0.5});
    expectMat(Jinv, {2, 0, 0, 2});
    progon::Jacobian(J, Jinv, k, 2, 4, t.dxi, t.deta, std::vector<double>{0, 0, 1, 1},
                     std::vector<double>{0, 1, 1, 0}, det);
    EXPECT_DOUBLE_EQ(det, -0.25);
    expectMat(J, {0, 0.5, 0.5, 0});  // J12 = J21 = 0.5, stored column by column
    expectMat(Jinv, {0, 2, 2, 0});
  }
}

TEST(Jacobian, TrapezoidAtSecondPoint) {
  // Corners (0,0), (2,0), (1.5,1), (0.5,1): at (xi, eta) = (0.5, -0.5) the map gives
  // J11 = (3 - eta)/4 = 0.875, J12 = 0, J21 = -xi/4 = -0.125, J22 = 0.5.
  const BilinearTables t = bilinear({{0.0, 0.0}, {0.5, -0.5}});
  Mat2 J, Jinv;
  double det = 0;
  progon::Jacobian(J, Jinv, 2, 2, 4, t.dxi, t.deta, std::vector<double>{0, 2, 1.5, 0.5},
                   std::vector<double>{0, 0, 1, 1}, det);
  expectMat(J, {0.875, -0.125, 0.0, 0.5});
  EXPECT_DOUBLE_EQ(det, 0.4375);
  expectMat(Jinv, {0.5 / 0.4375, 0.125 / 0.4375, 0.0, 0.875 / 0.4375});
}

TEST(Inv2, ProductWithTheMatrixIsTheIdentity) {
  const Mat2 J = {3.0, -1.5, 0.25, 2.0};
  Mat2 Jinv;
  progon::Inv2(J, Jinv, progon::Det2(J));
  EXPECT_DOUBLE_EQ(progon::Det2(J), 3.0 * 2.0 - 0.25 * -1.5);
  // (J Jinv)(r, c) = sum_m J(r, m) Jinv(m, c), column by column storage.
  for (int r = 0; r < 2; ++r) {
    for (int c = 0; c < 2; ++c) {
      const double v = J[r] * Jinv[2 * c] + J[r + 2] * Jinv[1 + 2 * c];
      EXPECT_NEAR(v, r == c ? 1.0 : 0.0, 1e-15);
    }
  }
}

// 3 x 3 test matrix, column by column: est(k, l) = 10k + l (+ a diagonal of 100).
std::vector<double> matrix3() {
  std::vector<double> est(9);
  for (int k = 1; k <= 3; ++k) {
    for (int l = 1; l <= 3; ++l) est[(k - 1) + (l - 1) * 3] = 10 * k + l + (k == l ? 100 : 0);
  }
  return est;
}

TEST(FixDof, MovesTheKnownValueToTheRightHandSide) {
  std::vector<double> est = matrix3();
  std::vector<double> r = {1.0, 2.0, 3.0};
  progon::FixDof(2, 0.5, 3, est, r);
  // Row 2 and column 2 cleared but the diagonal (122); r(2) = 122 * 0.5;
  // r(j) -= est(j, 2) * 0.5: r(1) = 1 - 12 * 0.5, r(3) = 3 - 32 * 0.5.
  const std::vector<double> expectedEst = {111, 0, 31, 0, 122, 0, 13, 0, 133};
  EXPECT_EQ(est, expectedEst);
  EXPECT_EQ(r, (std::vector<double>{-5.0, 61.0, -13.0}));
}

TEST(FixDof, ZeroValueLeavesTheOtherRightHandSides) {
  std::vector<double> est = matrix3();
  std::vector<double> r = {1.0, 2.0, 3.0};
  progon::FixDof(3, 0.0, 3, est, r);
  EXPECT_EQ(r, (std::vector<double>{1.0, 2.0, 0.0}));
  EXPECT_EQ(est, (std::vector<double>{111, 21, 0, 12, 122, 0, 0, 0, 133}));
}

TEST(FixDof, TwoPrescriptionsCommute) {
  std::vector<double> est1 = matrix3(), est2 = matrix3();
  std::vector<double> r1 = {1.0, 2.0, 3.0}, r2 = r1;
  progon::FixDof(1, 0.25, 3, est1, r1);
  progon::FixDof(3, -2.0, 3, est1, r1);
  progon::FixDof(3, -2.0, 3, est2, r2);
  progon::FixDof(1, 0.25, 3, est2, r2);
  EXPECT_EQ(est1, est2);
  EXPECT_EQ(r1, r2);
}

}  // namespace
