// The bilinear stress-strain law at its breakpoints.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "kestriva/analysis/flow_curve.h"

namespace kestriva {
namespace {

// eps1 = 0.002, sig1 = 200 (E = 100000); eps2 = 0.102, sig2 = 300 (Et = 1000).
std::array<Material, 2> Mats() {
  std::array<Material, 2> mats{};
  mats[0] = Material{0.3, 0.002, 200.0, 0.102, 300.0, 200.0 / 0.002, 100.0 / 0.1};
  mats[1] = Material{0.25, 0.001, 50.0, 0.011, 60.0, 50.0 / 0.001, 10.0 / 0.01};
  return mats;
}

struct Case {
  const char* what;
  double eps;
  std::int32_t m;
  double epsRes;
  std::int32_t mode;
  double sigma;
  double Es;
};

TEST(FlowCurve, ModesAtTheirBreakpoints) {
  const double E1 = 200.0 / 0.002, Et1 = 100.0 / 0.1;
  const double E2 = 50.0 / 0.001;
  const std::vector<Case> cases{
      {"loading, zero strain", 0.0, 1, 0.0, 1, 0.0, E1},
      {"loading, half the yield strain", 0.001, 1, 0.0, 1, 100.0, E1},
      {"loading, at the yield strain (elastic)", 0.002, 1, 0.0, 1, 200.0, E1},
      {"loading, second point", 0.102, 1, 0.0, 1, 200.0 + 0.1 * Et1, 300.0 / 0.102},
      {"loading, beyond the second point", 0.202, 1, 0.0, 1, 200.0 + 0.2 * Et1, 400.0 / 0.202},
      {"loading, material 2 hardening", 0.006, 2, 0.0, 1, 55.0, 55.0 / 0.006},
      {"elastic, beyond yield", 0.01, 1, 0.0, 2, 0.01 * E1, E1},
      {"elastic, material 2", 0.01, 2, 0.0, 2, 0.01 * E2, E2},
      {"reloading at the residual strain", 0.003, 1, 0.003, 3, 0.0, 0.0},
      {"reloading above the residual strain", 0.004, 1, 0.003, 3, 100.0, 100.0 / 0.004},
      {"reloading at zero strain keeps E", 0.0, 1, 0.003, 3, -300.0, E1},
  };
  for (const Case& c : cases) {
    double sigma = -1.0, Es = -1.0;
    FlowCurve(c.eps, c.m, c.epsRes, c.mode, Mats(), sigma, Es);
    EXPECT_NEAR(sigma, c.sigma, 1e-9 * (1 + std::abs(c.sigma))) << c.what;
    EXPECT_NEAR(Es, c.Es, 1e-9 * (1 + std::abs(c.Es))) << c.what;
    EXPECT_TRUE(std::isfinite(Es)) << c.what;
  }
}

TEST(FlowCurve, UnknownMaterialOrModeLeavesValuesUnchanged) {
  for (auto [m, mode] : std::vector<std::array<std::int32_t, 2>>{{0, 1}, {3, 2}, {1, 0}, {2, 4}}) {
    double sigma = 7.0, Es = 8.0;
    FlowCurve(0.01, m, 0.0, mode, Mats(), sigma, Es);
    EXPECT_EQ(sigma, 7.0);
    EXPECT_EQ(Es, 8.0);
  }
}

}  // namespace
}  // namespace kestriva
