// Accumulated strain by upstream tracing: the effective rate integrated over the time of the way
// onto the measure of the input components.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <sstream>

#include "plovar/analysis/point_location.h"
#include "plovar/analysis/strain_trace.h"
#include "test_trace_mesh.h"

namespace plovar {
namespace {

constexpr double kTwoThirds = 0.6666666865348816;

double Measure(double e11, double e22, double e12, double e33) {
  return std::sqrt(kTwoThirds * ((e11 - e22) * (e11 - e22) + (e22 - e33) * (e22 - e33) +
                                 (e33 - e11) * (e33 - e11)) +
                   e12 * e12);
}

// Column of 2 x 5 cells, radius 0..2, height 0..10; the widened box starts at z = -0.001 and
// the step length is h = 10.002/200.
class StrainTraceColumn : public ::testing::Test {
 protected:
  SolverState s = testing::RectMesh(0.0, 2.0, 0.0, 10.0, 2, 5);
  const double h = 10.002 / 200.0;
  const double r11 = 0.1, r22 = -0.2, r12 = 0.05, r33 = 0.1;
};

TEST_F(StrainTraceColumn, UniformUpwardFlowTakesTheWholeStepsThatPassTheLowerEdge) {
  const double u2 = 2.0;
  testing::UniformFlow(s, 0.0, u2, r11, r22, r12, r33);
  for (std::int32_t i = 1; i <= s.ncorn; ++i) s.ep11(i) = 0.01 * i;  // input components
  const TraceBox box = StrainBox(s);
  EXPECT_DOUBLE_EQ(box.x2min, -0.0010000000474974513);
  for (std::int32_t i = 1; i <= s.ncorn; ++i) {
    const double height = s.coord(2, i) - box.x2min;
    const std::int32_t n = static_cast<std::int32_t>(std::floor(height / h)) + 1;
    const StrainWalk w = WalkUpstream(s, PointLocator(MeshOf(s)), box, (box.x2max - box.x2min) / 200.0, i);
    EXPECT_EQ(w.steps, n) << "node " << i;
    EXPECT_FALSE(w.cut);
    const double time = n * h / u2;
    EXPECT_NEAR(w.start, Measure(0.01 * i, 0.0, 0.0, 0.0), 1e-15);
    EXPECT_NEAR(w.path, time * Measure(r11, r22, r12, r33), 1e-10);
  }
  StrainTrace(s);
  for (std::int32_t i = 1; i <= s.ncorn; ++i) {
    const double height = s.coord(2, i) - box.x2min;
    const double time = (std::floor(height / h) + 1.0) * h / u2;
    EXPECT_NEAR(s.epi(i), Measure(0.01 * i, 0, 0, 0) + time * Measure(r11, r22, r12, r33), 1e-10);
  }
}

TEST_F(StrainTraceColumn, ANodeOnTheLowerEdgeStillTakesOneStep) {
  testing::UniformFlow(s, 0.0, 1.0, r11, r22, r12, r33);
  const TraceBox box = StrainBox(s);
  const StrainWalk w = WalkUpstream(s, PointLocator(MeshOf(s)), box, h, 1);  // node 1 lies at z = 0
  EXPECT_EQ(w.steps, 1);
  EXPECT_NEAR(w.path, h * Measure(r11, r22, r12, r33), 1e-15);
  StrainTrace(s);
  EXPECT_GT(s.epi(1), 0.0);
}

TEST_F(StrainTraceColumn, SlowFlowStepsWithTheSpeedFloor) {
  // Below 0.001 the speed is raised to 0.001: time steps h/0.001, steps of length h/2.
  const double u2 = 0.0005;
  testing::UniformFlow(s, 0.0, u2, r11, r22, r12, r33);
  const TraceBox box = StrainBox(s);
  const std::int32_t top = s.ncorn;  // z = 10
  const double height = s.coord(2, top) - box.x2min;
  const StrainWalk w = WalkUpstream(s, PointLocator(MeshOf(s)), box, h, top);
  const std::int32_t n = static_cast<std::int32_t>(std::floor(height / (h / 2.0))) + 1;
  EXPECT_EQ(w.steps, n);
  EXPECT_NEAR(w.path, n * (h / 0.0010000000474974513) * Measure(r11, r22, r12, r33), 1e-9);
}

TEST_F(StrainTraceColumn, APointLeavingSidewaysIsClampedToTheBoxAndWalksOn) {
  // Inward flow: upstream the walk goes outward through the outer surface.
  testing::UniformFlow(s, -1.0, 1.0, 0.0, 0.0, 0.0, 0.0);
  const TraceBox box = StrainBox(s);
  const std::int32_t top = s.ncorn;  // r = 2, z = 10
  const StrainWalk w = WalkUpstream(s, PointLocator(MeshOf(s)), box, h, top);
  const double rise = h / std::sqrt(2.0);  // axial part of each step
  const double height = s.coord(2, top) - box.x2min;
  EXPECT_FALSE(w.cut);
  EXPECT_EQ(w.steps, static_cast<std::int32_t>(std::floor(height / rise)) + 1);
}

TEST_F(StrainTraceColumn, TheMeasureIsCappedAtFour) {
  testing::UniformFlow(s, 0.0, 1.0, 5.0, -5.0, 0.0, 0.0);
  StrainTrace(s);
  const std::int32_t top = s.ncorn;
  EXPECT_EQ(s.epi(top), 4.0);
  EXPECT_LT(s.epi(1), 4.0);  // the lowest nodes stay below the cap
  const StrainWalk w{0.5, 1.5, 0, false};
  EXPECT_EQ(EffectiveStrain(w), 2.0);
  const StrainWalk big{3.0, 1.5, 0, false};
  EXPECT_EQ(EffectiveStrain(big), 4.0);
}

TEST_F(StrainTraceColumn, ShearThatReversesItsSenseAddsInsteadOfCancelling) {
  // Upward flow sheared one way in the lower half of the column and the other way in the upper
  // half, as the material at a die's entry and exit: the shear components sum to about zero on
  // the way, but the plastic strain is the effective rate over the time, |g| on every step.
  const double u2 = 1.0, g = 0.2;
  testing::UniformFlow(s, 0.0, u2, 0.0, 0.0, 0.0, 0.0);
  for (std::int32_t i = 1; i <= s.nnod; ++i) {
    s.er12(i) = s.coord(2, i) < 5.0 ? g : -g;
    s.eri(i) = g;
  }
  StrainTrace(s);
  const std::int32_t top = s.ncorn;  // z = 10
  const TraceBox box = StrainBox(s);
  const double time = (std::floor((10.0 - box.x2min) / h) + 1.0) * h / u2;
  EXPECT_NEAR(s.epi(top), time * g, 1e-10);
  EXPECT_GT(s.epi(top), 10.0 * h * g);  // far above the measure of the summed shear
}

TEST_F(StrainTraceColumn, MidSideNodesTakeTheMeanOfTheirCorners) {
  testing::UniformFlow(s, 0.0, 1.0, r11, r22, r12, r33);
  for (std::int32_t i = 1; i <= s.nnod; ++i) s.epi(i) = -1.0;
  StrainTrace(s);
  const int between[3][3] = {{4, 3, 1}, {5, 1, 2}, {6, 2, 3}};
  for (std::int32_t e = 1; e <= s.nel; ++e) {
    for (const auto& b : between) {
      const double mean = (s.epi(s.elnod(b[1], e)) + s.epi(s.elnod(b[2], e))) / 2.0;
      EXPECT_DOUBLE_EQ(s.epi(s.elnod(b[0], e)), mean);
    }
  }
}

TEST(StrainTraceBound, WalksInMaterialAtRestAreCutAndNotedInOneLine) {
  SolverState s = testing::RectMesh(0.0, 1.0, 0.0, 1.0, 1, 1);
  for (std::int32_t i = 1; i <= s.ncorn; ++i) s.ep22(i) = 0.5;
  std::ostringstream log;
  s.log = &log;
  StrainTrace(s);  // no velocity anywhere: no walk reaches the lower edge
  const TraceBox box = StrainBox(s);
  const StrainWalk w = WalkUpstream(s, PointLocator(MeshOf(s)), box, (box.x2max - box.x2min) / 200.0, 3);
  EXPECT_TRUE(w.cut);
  EXPECT_EQ(w.steps, kWalkStepLimit);
  for (std::int32_t i = 1; i <= s.ncorn; ++i) EXPECT_NEAR(s.epi(i), Measure(0, 0.5, 0, 0), 1e-15);
  EXPECT_EQ(log.str(),
            "StrainTrace: 4 upstream walks cut after 10000 steps above the lower edge\n");
}

}  // namespace
}  // namespace plovar
