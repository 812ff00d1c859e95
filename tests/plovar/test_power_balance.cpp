// Forming stress and force from the power balance.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "plovar/analysis/power_balance.h"
#include "plovar/state/contact_records.h"
#include "plovar/state/elem_tables.h"
#include "test_trace_mesh.h"

namespace plovar {
namespace {

constexpr double kPi = 3.141592502593994;

// A bar of radius R and height H at uniform rate and flow stress, moving up at speed w, the
// top row coded 10 (reference circle) and the outer surface coded 73 (tool contact), under a
// hydrostatic pressure so high that the friction law saturates at fric times the flow stress.
class PowerBar : public ::testing::Test {
 protected:
  static constexpr double R = 3.0, H = 8.0, w = 2.5, rate = 0.4, sigma = 120.0;
  void SetUp() override {
    s = testing::RectMesh(0.0, R, 0.0, H, 3, 4);
    ElemTablesIni(s.tri, s.edge);
    testing::UniformFlow(s, 0.0, w, 0.0, 0.0, 0.0, 0.0);
    for (std::int32_t i = 1; i <= s.nnod; ++i) {
      s.eri(i) = rate;
      s.sigi(i) = sigma;
      s.s11(i) = s.s22(i) = s.s33(i) = -1.0e6;
      s.s12(i) = 0.0;
      if (s.coord(2, i) == H) s.kode(i) = 10;
      if (s.coord(1, i) == R && s.coord(2, i) < H) s.kode(i) = 73;
    }
  }
  SolverState s;
};

TEST_F(PowerBar, UniformDeformationGivesRateTimesStressTimesHeightOverSpeed) {
  // Wd = 1000 rate sigma 2 pi int r dA = 1000 rate sigma pi R^2 H; divisor w pi R^2 1000.
  s.fric = 0.0;
  ContactIni(s);
  PowerBalance(s);
  // The seven-point rule integrates r exactly; its single-precision weights add up to
  // 0.49999998 instead of 0.5, hence the relative tolerance.
  const double exact = 1000.0 * rate * sigma * kPi * R * R * H;
  EXPECT_NEAR(DeformationPower(s), exact, 1e-7 * exact);
  EXPECT_NEAR(s.res1, rate * sigma * H / w, 1e-7 * s.res1);
  EXPECT_NEAR(s.res2, kPi * R * R * s.res1, 1e-12 * s.res2);
}

TEST_F(PowerBar, FrictionOverTheContactSurfaceAddsItsPower) {
  s.fric = 0.3;
  ContactIni(s);
  // Four sides on the outer surface, three on the top (code 10 is a contact code too).
  ASSERT_EQ(s.ncside, 7);
  // Wf = sigma fric w 1000 2 pi R H over the outer surface (every side has both ends at 73,
  // apart from the top one whose upper end carries the reference code 10; the top sides carry
  // 10 at both ends and add nothing).
  const double topSide = sigma * 0.3 * w * 1000.0 * 2.0 * kPi * R * (H / 4.0);
  const double wf = sigma * 0.3 * w * 1000.0 * 2.0 * kPi * R * H - topSide;
  EXPECT_NEAR(FrictionPower(s), wf, 1e-7 * wf);
  PowerBalance(s);
  const double res1 = rate * sigma * H / w + sigma * 0.3 * 2.0 * (H - H / 4.0) / R;
  EXPECT_NEAR(s.res1, res1, 1e-7 * res1);
}

TEST_F(PowerBar, SidesWithAnEndCodedOtherThan73AddNothing) {
  s.fric = 0.3;
  // Outer corners alternately 73 and 72: every side has one end coded 72 and stays a contact
  // side (72 is a contact code); its mid-side node keeps 73.
  for (std::int32_t i = 1; i <= s.ncorn; ++i) {
    if (s.coord(1, i) == R && s.coord(2, i) < H && std::fmod(s.coord(2, i), 4.0) == 0.0) {
      s.kode(i) = 72;
    }
  }
  ContactIni(s);
  ASSERT_EQ(s.ncside, 7);
  EXPECT_EQ(FrictionPower(s), 0.0);
  PowerBalance(s);
  EXPECT_NEAR(s.res1, rate * sigma * H / w, 1e-7 * s.res1);
}

TEST_F(PowerBar, ANodeWithoutFrictionAddsNoFrictionPower) {
  // Mid-side nodes recoded 72 feel no drag, so their two thirds of every side's surface add
  // nothing; the corners keep a sixth each.
  s.fric = 0.3;
  ContactIni(s);
  const double all73 = FrictionPower(s);
  for (std::int32_t i = s.ncorn + 1; i <= s.nnod; ++i) {
    if (s.kode(i) == 73) s.kode(i) = 72;
  }
  ContactIni(s);
  EXPECT_GT(all73, 0.0);
  EXPECT_NEAR(FrictionPower(s), all73 / 3.0, 1e-7 * all73);
}

TEST_F(PowerBar, FrictionPowerFollowsTheLawsStressAtTheContactPressure) {
  // At the pressure p the friction stress is fric sigma (1 - exp(-0.722 p/sigma)); in tension
  // there is no contact pressure and no friction power.
  s.fric = 0.3;
  ContactIni(s);
  const double saturated = FrictionPower(s);
  const double p = 60.0;
  for (std::int32_t i = 1; i <= s.nnod; ++i) s.s11(i) = s.s22(i) = s.s33(i) = -p;
  EXPECT_NEAR(FrictionPower(s), saturated * (1.0 - std::exp(-double(0.722f) * p / sigma)),
              1e-9 * saturated);
  for (std::int32_t i = 1; i <= s.nnod; ++i) s.s11(i) = s.s22(i) = s.s33(i) = 80.0;
  EXPECT_EQ(FrictionPower(s), 0.0);
}

TEST_F(PowerBar, ScalingEveryVelocityLeavesTheFormingStress) {
  s.fric = 0.3;
  ContactIni(s);
  PowerBalance(s);
  const double res1 = s.res1, res2 = s.res2;
  for (const double f : {0.01, 7.0}) {
    SolverState t = s;
    for (std::int32_t i = 1; i <= t.nnod; ++i) {
      t.vel(1, i) *= f;
      t.vel(2, i) *= f;
      t.eri(i) *= f;
    }
    PowerBalance(t);
    EXPECT_NEAR(t.res1, res1, 1e-12 * res1);
    EXPECT_NEAR(t.res2, res2, 1e-12 * res2);
  }
}

TEST_F(PowerBar, WithoutAReferenceCircleTheResultsAreZero) {
  for (std::int32_t i = 1; i <= s.nnod; ++i) {
    if (s.kode(i) == 10) s.kode(i) = 0;
  }
  ContactIni(s);
  s.res1 = s.res2 = 99.0;
  PowerBalance(s);
  EXPECT_EQ(s.res1, 0.0);
  EXPECT_EQ(s.res2, 0.0);
  const ReferenceCircle ref = ReferenceCircleOf(s);
  EXPECT_EQ(ref.rmax, 0.0);
  EXPECT_EQ(ref.wmax, 0.0);
}

TEST_F(PowerBar, TheReferenceCircleTakesTheLargestRadiusAndAxialSpeedOfCodes10And74) {
  s.kode(1) = 74;  // on the axis at the entry, faster than the exit row
  s.vel(2, 1) = 9.0;
  const ReferenceCircle ref = ReferenceCircleOf(s);
  EXPECT_EQ(ref.rmax, R);
  EXPECT_EQ(ref.wmax, 9.0);
}

}  // namespace
}  // namespace plovar
