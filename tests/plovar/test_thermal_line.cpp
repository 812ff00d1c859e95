// Thermal line: step-count rule, tridiagonal solve, entry temperature and adiabatic heating.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <sstream>
#include <vector>

#include "plovar/analysis/thermal_line.h"
#include "plovar/analysis/thermal_step.h"
#include "test_trace_mesh.h"

namespace plovar {
namespace {

TEST(ThermalStepCount, HundredToThousandStepsPerPassage) {
  const double dt0 = 0.37;
  const struct {
    double passages, steps;
  } cases[] = {{150, 100}, {199.5, 100}, {200, 200}, {250, 250},
               {999, 999}, {5000, 1000}, {1.0, 100}};
  for (const auto& c : cases) {
    EXPECT_NEAR(ThermalStepCount(c.passages * dt0, dt0), c.steps, 1e-9) << c.passages;
  }
}

TEST(SolveTridiagonal, MatchesAHandSolvedSystemThatNeedsRowInterchanges) {
  // [0 1 0; 2 1 1; 0 1 3] x = [1; 4; 5] has the solution x = (5/6, 1, 4/3); the zero first
  // pivot forces a row interchange.
  std::vector<double> sub{0.0, 2.0, 1.0}, diag{0.0, 1.0, 3.0}, sup{1.0, 1.0, 0.0};
  std::vector<double> rhs{1.0, 4.0, 5.0};
  const std::vector<double> a = {0, 1, 0, 2, 1, 1, 0, 1, 3};
  const std::vector<double> b = rhs;
  SolveTridiagonal(sub, diag, sup, rhs);
  for (int i = 0; i < 3; ++i) {
    double row = 0.0;
    for (int j = 0; j < 3; ++j) row += a[3 * i + j] * rhs[j];
    EXPECT_NEAR(row, b[i], 1e-14);
  }
  EXPECT_NEAR(rhs[0], 5.0 / 6.0, 1e-14);
  EXPECT_NEAR(rhs[1], 1.0, 1e-14);
  EXPECT_NEAR(rhs[2], 4.0 / 3.0, 1e-14);
}

TEST(SolveTridiagonalDeathTest, AZeroPivotStopsTheProcess) {
  std::vector<double> sub{0.0, 1.0}, diag{1.0, 1.0}, sup{1.0, 0.0}, rhs{1.0, 1.0};
  // The message goes to standard output; the status is what the death test sees.
  EXPECT_EXIT(SolveTridiagonal(sub, diag, sup, rhs), ::testing::ExitedWithCode(1), "");
}

// A bar of radius 5 mm and height 10 mm moving up at 10 mm/s; properties in SI units, so the
// line (in metres) sees the velocities as they are: 0.01 m/s in line units.
SolverState Bar(int nr, int nz) {
  SolverState s = testing::RectMesh(0.0, 5.0, 0.0, 10.0, nr, nz);
  testing::UniformFlow(s, 0.0, 0.01, 0.0, 0.0, 0.0, 0.0);
  s.vmax = 0.01;
  Material& m = s.mat(1);
  m.tp(1) = 7800.0;  // density
  m.tp(2) = 460.0;   // heat capacity
  m.tp(3) = 40.0;    // conductivity
  s.th7 = 20.0;
  s.th3 = 500.0;  // surroundings far off the entry temperature: any exchange would show
  s.th5 = -1.0e9;
  s.th6 = 1.0e9;
  for (std::int32_t i = 1; i <= s.nnod; ++i) s.temp(i) = -999.0;
  return s;
}

class ThermalBar : public ::testing::Test {
 protected:
  SolverState s = Bar(4, 8);
};

TEST_F(ThermalBar, WithoutSourcesOrExchangeEveryNodeKeepsTheEntryTemperature) {
  for (std::int32_t i = 1; i <= s.nnod; ++i) s.sigi(i) = 150.0;  // eri = 0: no plastic work
  s.fric = 0.0;
  ThermalStep(s);
  for (std::int32_t i = 1; i <= s.nnod; ++i) EXPECT_NEAR(s.temp(i), 20.0, 1e-9) << i;
}

TEST_F(ThermalBar, PlasticWorkWithoutExchangeHeatsAdiabatically) {
  // Uniform heat source q = eri sigi 1e9 W/m^3 and constant rho c: the material heats at
  // q/(rho c) during its time (z - z0)/U in the mesh, the same at every radius.
  const double eri = 1.0, sigi = 0.3588, u = 0.01;
  for (std::int32_t i = 1; i <= s.nnod; ++i) {
    s.eri(i) = eri;
    s.sigi(i) = sigi;
  }
  const double rate = eri * sigi * 1.0e9 / (7800.0 * 460.0);  // K/s, here 100 K/s
  const ThermalLineRun run = ThermalLine(s, ThermalMeshBox(s));
  ASSERT_TRUE(run.left);
  // The line's time step, the temperature step it brings, and the resolution of the method:
  // the nearest line position lies at most half a step away, and the first step heats with
  // nine tenths of the source.
  const double dT = rate * run.dt;
  for (std::int32_t i = 1; i <= s.nnod; ++i) {
    const double estimate = 20.0 + rate * (s.coord(2, i) / 1000.0) / u;
    EXPECT_NEAR(s.temp(i), estimate, 1.5 * dT) << "node " << i;
  }
  EXPECT_GT(s.temp(s.ncorn), 110.0);  // the top heats by about 100 K
}

TEST_F(ThermalBar, ThePassageTakesTheRuledNumberOfSteps) {
  // h = 5e-3/49 m, a = 40/(7800 460): dt0 = 2h^2/a; tp = 1 s; k = tp/dt0 lies in 200..1000,
  // and the slowest point (all move at vmax) leaves after k steps plus the step that passes
  // the upper edge.
  const double h = 5.0e-3 / 49.0;
  const double dt0 = 2.0 * h * h / (40.0 / (460.0 * 7800.0));
  const double k = 1.0 / dt0;
  ASSERT_GT(k, 200.0);
  ASSERT_LT(k, 1000.0);
  const ThermalLineRun run = ThermalLine(s, ThermalMeshBox(s));
  EXPECT_NEAR(run.dt, 1.0 / k, 1e-15);
  EXPECT_TRUE(run.left);
  EXPECT_EQ(run.steps, static_cast<std::int32_t>(std::floor(k)) + 1);
}

TEST_F(ThermalBar, SurfaceExchangeCoolsTheOuterSurfaceFirst) {
  s.th2 = 5000.0;  // strong exchange outside the contact zone
  s.th3 = 0.0;
  s.th5 = 1.0e8;  // no contact zone on the mesh
  ThermalStep(s);
  const std::int32_t topAxis = 8 * 5 + 1, topSurface = 9 * 5;  // corner nodes of the top row
  EXPECT_LT(s.temp(topSurface), s.temp(topAxis));
  EXPECT_LT(s.temp(topSurface), 20.0);
  EXPECT_NEAR(s.temp(1), 20.0, 1.0);  // at the entry the material has not cooled yet
}

TEST(ThermalLineBound, ALineThatCannotLeaveStopsAtItsBoundAndSaysSo) {
  // The state as read moved (vmax 1 m/s: 100 regular steps), the current field is at rest.
  SolverState s = Bar(1, 2);
  s.vmax = 1.0;
  testing::UniformFlow(s, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0);
  std::ostringstream log;
  s.log = &log;
  const ThermalLineRun run = ThermalLine(s, ThermalMeshBox(s));
  EXPECT_FALSE(run.left);
  EXPECT_EQ(run.steps, run.stepLimit);
  EXPECT_EQ(run.stepLimit, 2000);
  ThermalStep(s);
  EXPECT_EQ(log.str(), "ThermalLine: line stopped after " + std::to_string(run.steps) +
                           " steps before leaving the mesh\n");
  EXPECT_NEAR(s.temp(1), 20.0, 1e-9);
}

TEST_F(ThermalBar, WithoutFlowTheTemperaturesStay) {
  s.vmax = 0.0;
  std::ostringstream log;
  s.log = &log;
  ThermalStep(s);
  for (std::int32_t i = 1; i <= s.nnod; ++i) EXPECT_EQ(s.temp(i), -999.0);
  EXPECT_EQ(log.str(),
            "ThermalLine: no flow, mesh width or element to carry the line, temperatures kept\n");
}

TEST(ThermalLineTransfer, ANodeMidwayBetweenTwoLinePositionsKeepsTheEarlierOne) {
  // Bar of height 125 mm (0.125 line units) moving at vmax = 0.125: passage 1 s; a high
  // conductivity makes dt0 small, so k = 1000 and dt = 1/1000. The axis point of the line
  // stands at z = 0 in the first step and at b = 1000 (0 + 0.125 dt) in the second; uniform
  // plastic work heats the line between them.
  SolverState s = testing::RectMesh(0.0, 4.9, 0.0, 125.0, 1, 1);
  testing::UniformFlow(s, 0.0, 0.125, 0.0, 0.0, 0.0, 0.0);
  for (std::int32_t i = 1; i <= s.nnod; ++i) {
    s.eri(i) = 1.0;
    s.sigi(i) = 1.0;
  }
  s.vmax = 0.125;
  s.mat(1).tp(1) = 7800.0;
  s.mat(1).tp(2) = 460.0;
  s.mat(1).tp(3) = 1000.0;
  s.th7 = 20.0;
  const double b = 1000.0 * (0.0 + 0.125 * (1.0 / 1000.0));
  const std::int32_t midway = s.elnod(4, 2);  // mid-side node on the axis
  s.coord(2, midway) = b / 2.0;               // exactly as far from both positions
  const std::int32_t above = s.elnod(6, 1);   // mid-side node on the outer surface
  s.coord(2, above) = b / 2.0 + b / 16.0;
  const ThermalLineRun run = ThermalLine(s, ThermalMeshBox(s));
  ASSERT_EQ(run.dt, 1.0 / 1000.0);
  EXPECT_EQ(s.temp(midway), s.temp(1));  // node 1 at z = 0 took the first position
  EXPECT_GT(s.temp(above), s.temp(midway));
}

TEST(ThermalLineDeathTest, ThermalPropertiesWithoutHeatCapacityOrConductionStop) {
  SolverState s = Bar(1, 2);
  s.mat(1).tp = {};  // a = 0/0: no time step
  // The message goes to standard output; the status is what the death test sees.
  EXPECT_EXIT(ThermalStep(s), ::testing::ExitedWithCode(1), "");
}

}  // namespace
}  // namespace plovar
