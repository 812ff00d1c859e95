// The bilinear stress-strain law at its breakpoints.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <optional>
#include <string>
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
      // epsRes = 0.00099: the reloading line 1e5 (eps - 0.00099) meets the hardening line
      // 200 + 1000 (eps - 0.002) at eps = 0.003, sigma = 201, whose secant is 67000.
      {"reloading at zero strain", 0.0, 1, 0.00099, 3, -99.0, 67000.0},
      {"reloading at the residual strain", 0.00099, 1, 0.00099, 3, 0.0, 67000.0},
      {"reloading between residual strain and meeting point", 0.002, 1, 0.00099, 3, 101.0, 67000.0},
      {"reloading at the meeting point", 0.003, 1, 0.00099, 3, 201.0, 67000.0},
      {"reloading beyond the meeting point", 0.004, 1, 0.00099, 3, 301.0, 301.0 / 0.004},
  };
  for (const Case& c : cases) {
    const std::optional<FlowPoint> p = FlowCurve(c.eps, c.m, c.epsRes, c.mode, Mats());
    ASSERT_TRUE(p.has_value()) << c.what;
    EXPECT_NEAR(p->sigma, c.sigma, 1e-9 * (1 + std::abs(c.sigma))) << c.what;
    EXPECT_NEAR(p->Es, c.Es, 1e-9 * (1 + std::abs(c.Es))) << c.what;
    EXPECT_TRUE(std::isfinite(p->Es)) << c.what;
  }
}

// The reloading law against the loading curve for points unloaded from the hardening line of
// both materials: the residual strain eps_u - sigma_u / E reloads to eps_u, where stress and
// secant modulus join those of the loading curve; below that point the secant modulus is
// positive and does not grow with the strain (the secant-modulus iteration settles on such a
// law), while the stress follows the elastic line of slope E from the residual strain.
TEST(FlowCurve, ReloadingJoinsTheLoadingCurveWithAPositiveModulusThatDoesNotGrow) {
  const auto mats = Mats();
  for (std::int32_t m : {1, 2}) {
    const Material& mat = mats[static_cast<std::size_t>(m - 1)];
    for (double factor : {1.001, 1.5, 4.0, 30.0}) {
      const double epsU = factor * mat.eps1;
      const double sigU = mat.sig1 + mat.Et * (epsU - mat.eps1);
      const double epsRes = epsU - sigU / mat.E;
      const std::string what =
          "material " + std::to_string(m) + ", unloaded at " + std::to_string(epsU);
      EXPECT_NEAR(ReloadMeetStrain(epsRes, mat), epsU, 1e-12 * epsU) << what;
      const FlowPoint reload = FlowCurve(epsU, m, epsRes, kModeReloading, mats).value();
      const FlowPoint load = FlowCurve(epsU, m, 0.0, kModeLoading, mats).value();
      EXPECT_NEAR(reload.sigma, load.sigma, 1e-9 * sigU) << what;
      EXPECT_NEAR(reload.Es, load.Es, 1e-9 * load.Es) << what;
      EXPECT_NEAR(reload.Es, sigU / epsU, 1e-9 * load.Es) << what;
      double previous = reload.Es;
      for (int k = 100; k >= 0; --k) {
        const double eps = epsU * k / 100.0;
        const FlowPoint p = FlowCurve(eps, m, epsRes, kModeReloading, mats).value();
        EXPECT_GT(p.Es, 0.0) << what << ", strain " << eps;
        EXPECT_GE(p.Es, previous * (1 - 1e-12)) << what << ", strain " << eps;
        EXPECT_NEAR(p.sigma, mat.E * (eps - epsRes), 1e-9 * sigU) << what << ", strain " << eps;
        previous = p.Es;
      }
    }
  }
}

// A material whose hardening line is not below its elastic line leaves no plastic strain to
// reload from; should a residual strain still come to it, it reloads with the elastic modulus.
TEST(FlowCurve, ReloadingWithoutHardeningBelowTheElasticLineKeepsE) {
  auto mats = Mats();
  mats[0].Et = mats[0].E;
  const FlowPoint p = FlowCurve(0.001, 1, 0.0005, kModeReloading, mats).value();
  EXPECT_EQ(p.Es, mats[0].E);
  EXPECT_NEAR(p.sigma, mats[0].E * 0.0005, 1e-9);
}

TEST(FlowCurve, UnknownMaterialOrModeGivesNoPoint) {
  for (auto [m, mode] : std::vector<std::array<std::int32_t, 2>>{{0, 1}, {3, 2}, {1, 0}, {2, 4}}) {
    EXPECT_FALSE(FlowCurve(0.01, m, 0.0, mode, Mats()).has_value()) << m << " " << mode;
  }
}

}  // namespace
}  // namespace kestriva
