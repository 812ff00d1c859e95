// Prescribed velocities by node code, imposed on a full element matrix.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "common/one_based.h"
#include "plovar/analysis/flow_element.h"
#include "plovar/state/node_codes.h"

namespace {

using common::MatrixView;
using plovar::PosU;
using plovar::PosV;

constexpr int n = plovar::kElemUnknowns;

// A dense symmetric matrix with a positive diagonal.
std::vector<double> FullMatrix() {
  std::vector<double> est(n * n);
  const MatrixView<double> K(est, n);
  for (int a = 1; a <= n; ++a) {
    for (int b = 1; b <= n; ++b) K(a, b) = a == b ? 50.0 + a : 1.0 / (a + b);
  }
  return est;
}

struct FixCase {
  std::int32_t code;
  int component;  // 0 none, 1 radial, 2 axial
  double value;   // with the node's input velocity (7, -3)
};

// Every code of the node code table, with the component its entry says it fixes, and codes
// outside the table.
std::vector<FixCase> Cases() {
  std::vector<FixCase> cases{{0, 0, 0}, {-5, 0, 0}, {76, 0, 0}};
  for (const plovar::NodeCode& c : plovar::kNodeCodes) {
    switch (c.fixes) {
      case plovar::FixedVelocity::kNone:
        cases.push_back({c.code, 0, 0});
        break;
      case plovar::FixedVelocity::kRadialZero:
        cases.push_back({c.code, 1, 0});
        break;
      case plovar::FixedVelocity::kRadialInput:
        cases.push_back({c.code, 1, 7.0});
        break;
      case plovar::FixedVelocity::kAxialInput:
        cases.push_back({c.code, 2, -3.0});
        break;
    }
  }
  return cases;
}

TEST(FixVelocity, EachCodeFixesItsComponentOnly) {
  for (const FixCase& c : Cases()) {
    for (const int slot : {1, 6}) {
      std::array<std::int32_t, 6> codes{};
      codes[slot - 1] = c.code;
      plovar::SlotValues v1;
      plovar::SlotValues v2;
      v1.fill(7.0);
      v2.fill(-3.0);
      std::vector<double> est = FullMatrix();
      std::vector<double> r(n, 1.0);
      const std::vector<double> est0 = est;
      plovar::FixVelocity(codes, v1, v2, est, r, n);
      if (c.component == 0) {
        EXPECT_EQ(est, est0) << c.code;
        EXPECT_EQ(r, std::vector<double>(n, 1.0)) << c.code;
        continue;
      }
      const int m = c.component == 1 ? PosU(slot) : PosV(slot);
      const MatrixView<double> K(est, n);
      const MatrixView<const double> K0(est0, n);
      for (int j = 1; j <= n; ++j) {
        if (j == m) continue;
        EXPECT_EQ(K(m, j), 0.0);
        EXPECT_EQ(K(j, m), 0.0);
        EXPECT_DOUBLE_EQ(r[j - 1], 1.0 - K0(j, m) * c.value) << c.code;
      }
      EXPECT_EQ(K(m, m), K0(m, m));
      EXPECT_DOUBLE_EQ(r[m - 1], K0(m, m) * c.value) << c.code;
    }
  }
}

}  // namespace
