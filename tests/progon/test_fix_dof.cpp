/*
 * Checks, on a small system with hand-computed results, that prescribing one unknown decouples its
 * row and column while the solution for the others stays consistent.
 */
#include <gtest/gtest.h>

#include <vector>

#include "progon/fix_dof.h"

namespace {

// 3 x 3 test matrix, column by column: est(k, l) = 10k + l (+ a diagonal of 100).
std::vector<double> matrix3() {
  std::vector<double> est(9);
  for (int k = 1; k <= 3; ++k) {
    // Unsymmetric off the diagonal, est(1, 2) = 12 at index 3 but est(2, 1) = 21 at index 1, so
    // mixing up rows and columns changes the results.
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
  // Exact comparison holds because these integers and halves have exact binary forms.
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
  // Either order gives r(2) = 2 - 21 * 0.25 + 23 * 2 = 42.75; the cleared couplings keep the
  // second call from disturbing the first prescribed entry.
  EXPECT_EQ(est1, est2);
  EXPECT_EQ(r1, r2);
}

}  // namespace
