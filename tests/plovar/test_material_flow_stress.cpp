// Flow stress laws: one table of hand-evaluated cases across the five laws, with the limits of
// strain, rate and temperature and the lower stress floor.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>

#include "plovar/state/material.h"

namespace {

using Coeffs = std::array<double, 7>;

// One row of the table: the arguments of a FlowStress call and the stress it must return. The
// field previous matters for laws that compute no stress of their own: law 2 hands back 77.5,
// while the unknown law 7 starts from -3 and ends at the floor.
struct FlowStressCase {
  const char* what;
  double rate, strain, temp;
  std::int32_t law;
  Coeffs cf;
  double previous;
  double expected;
};

constexpr Coeffs kPower{2.0, 1.5, 0.001, 1.2, 0.2, 0.9, 0.1};
constexpr Coeffs kCubic{300.0, 150.0, -20.0, 4.0, 0, 0, 0};
// Law 200 reproduces its table value as 250 / R * (1 + 12 * strain / R)^0.25: strain 0.7 gives
// 144.34 * 5.850^0.25 = 224.47.
constexpr Coeffs kSwift{250.0, 0, 0, 12.0, 0.25, 0, 0};
constexpr Coeffs kVoce{200.0, 0, 0, 180.0, 0.8, 0, 0};
// All coefficients are zero, so law 3 yields zero stress and shows the floor, while law 202 still
// returns a full stress.
constexpr Coeffs kZero{};

// Expected values evaluated independently from the law formulas (R = sqrt 3).
const FlowStressCase kCases[] = {
    {"law 1 inside all limits", 0.5, 0.3, 500, 1, kPower, 0, 1.4079596380214194},
    {"law 1 rate 250 used as 100", 250, 0.3, 500, 1, kPower, 0, 2.3916256614727986},
    {"law 1 strain 25 as 20, temp 2000 as 1600", 0.5, 25, 2000, 1, kPower, 0, 1.0855454794805501},
    {"law 1 strain 0 as 0.001, temp 5 as 10", 0.5, 0, 5, 1, kPower, 0, 0.7344635616856733},
    {"law 3 cubic", 1, 0.7, 20, 3, kCubic, 0, 206.47151432197938},
    {"law 3 strain 25 as 20", 1, 25, 20, 3, kCubic, 0, 3189.159918473442},
    {"law 200", 1, 0.7, 20, 200, kSwift, 0, 224.47271748485912},
    {"law 200 strain 0 as 0.001", 1, 0, 20, 200, kSwift, 0, 144.586920402728},
    {"law 201", 1, 0.7, 20, 201, kVoce, 0, 158.53222074626802},
    {"law 201 strain 25 as 20", 1, 25, 20, 201, kVoce, 0, 219.3922987630423},
    {"law 202 ignores the record", 1, 0.5, 900, 202, kZero, 0, 387.07114489498},
    {"law 202 temp 2000 as 1600", 1, 0.5, 2000, 202, kVoce, 0, 225.17514088846175},
    {"law 2 keeps the previous value", 1, 0.5, 900, 2, kPower, 77.5, 77.5},
    {"unknown law keeps previous, floored", 1, 0.5, 900, 7, kPower, -3, 9.999999747378752e-06},
    {"zero stress raised to the floor", 1, 0.5, 900, 3, kZero, 0, 9.999999747378752e-06},
};

TEST(FlowStress, TableOfLawsAndLimits) {
  for (const auto& c : kCases) {
    const double sigma = c.expected;
    // The tolerance is relative because expected stresses run from about 1e-5 to over 3000; a
    // fixed bound would be too loose for the floor or too tight for the largest.
    EXPECT_NEAR(plovar::FlowStress(c.rate, c.strain, c.temp, c.law, c.cf, c.previous), sigma,
                1e-12 * std::abs(sigma))
        << c.what;
  }
}

// Rate and temperature beyond their limits give exactly the stress at the limits; inside them
// every value counts.
TEST(FlowStress, RateAndTemperatureBeyondTheirLimitsActAsTheLimits) {
  // Each row pairs the given rate and temperature with those that should take effect; rate 250 at
  // 2000 degrees must act as 100 at 1600.
  const struct {
    double rate, temp, rateUsed, tempUsed;
  } cases[] = {{250.0, 2000.0, 100.0, 1600.0},
               {0.5, 5.0, 0.5, 10.0},
               {100.0, 10.0, 100.0, 10.0},
               {3.0, 800.0, 3.0, 800.0}};
  for (const auto& c : cases) {
    // Exact equality is right here, since a limited argument goes through the same arithmetic as
    // the limit itself.
    EXPECT_EQ(plovar::FlowStress(c.rate, 1.0, c.temp, 1, kPower, 0.0),
              plovar::FlowStress(c.rateUsed, 1.0, c.tempUsed, 1, kPower, 0.0))
        << c.rate << " " << c.temp;
  }
  // Rate 99 must still differ from 100; an upper limit set at 99 or lower would make both calls
  // equal.
  EXPECT_NE(plovar::FlowStress(99.0, 1.0, 800.0, 1, kPower, 0.0),
            plovar::FlowStress(100.0, 1.0, 800.0, 1, kPower, 0.0));
  // Likewise a lower temperature limit of 11 or more would make these two equal.
  EXPECT_NE(plovar::FlowStress(3.0, 1.0, 11.0, 1, kPower, 0.0),
            plovar::FlowStress(3.0, 1.0, 10.0, 1, kPower, 0.0));
}

}  // namespace
