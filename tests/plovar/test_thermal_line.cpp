// Thermal line: step-count rule, tridiagonal solve, entry temperature and adiabatic heating.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <sstream>
#include <vector>

#include "plovar/analysis/thermal_line.h"
#include "plovar/state/contact_records.h"
#include "plovar/state/elem_tables.h"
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

// The root of the increasing function f on [lo, hi] by bisection.
template <class F>
double Root(F f, double lo, double hi) {
  for (int i = 0; i < 200; ++i) {
    const double mid = (lo + hi) / 2.0;
    (f(mid) < 0.0 ? lo : hi) = mid;
  }
  return (lo + hi) / 2.0;
}

// Radius (mm) of the line point that a node at radius r (mm) takes its temperature from: the
// nearest of the 50 points spread over [0, rmax], the first one on equal distances.
double LineRadius(double r, double rmax) {
  const double h = (rmax / 1000.0) / 49.0;
  double best = 1.0e10, at = 0.0;
  for (int j = 0; j < 50; ++j) {
    const double dr = r - 1000.0 * (static_cast<double>(j) * h);
    if (dr * dr < best) {
      best = dr * dr;
      at = 1000.0 * (static_cast<double>(j) * h);
    }
  }
  return at;
}

// Friction heat in the tool-contact zone: the outer surface of a bar moving at U slides along a
// tool (code 73) under a pressure that saturates the friction law, so the friction makes the
// flux q = tau U with tau = fric sigma, all of it into the bar. With a high conductivity the
// bar heats on the whole at 2q/(rho c R) and carries the profile q R/(2 kappa) ((r/R)^2 - 1/2)
// across the radius once conduction has settled (after some R^2/a).
TEST_F(ThermalBar, FrictionHeatInTheContactZoneHeatsTheBarByItsFlux) {
  const double R = 5.0e-3, U = 0.01, sigma = 100.0, fric = 0.1, rhoC = 7800.0 * 460.0;
  const double kappa = 4000.0;
  s.mat(1).tp(3) = 4000.0;
  s.fric = fric;
  for (std::int32_t i = 1; i <= s.nnod; ++i) {
    s.sigi(i) = sigma;  // eri = 0: no plastic work
    s.s11(i) = s.s22(i) = s.s33(i) = -1.0e6;
    if (s.coord(1, i) == 5.0) s.kode(i) = 73;
  }
  ElemTablesIni(s.tri, s.edge);
  ContactIni(s);
  const double q = U * sigma * 1.0e6 * fric;  // W/m^2
  const struct {
    double zoneStart;  // mm; the zone reaches beyond the mesh
  } cases[] = {{-1.0e9}, {4.0}};
  for (const auto& c : cases) {
    SolverState t = s;
    t.th5 = c.zoneStart;
    const ThermalLineRun run = ThermalLine(t, ThermalMeshBox(t));
    ASSERT_TRUE(run.left);
    const double rate = 2.0 * q / (rhoC * R);  // K/s, here about 10
    const double start = std::max(c.zoneStart, 0.0);
    for (std::int32_t i = 1; i <= t.nnod; ++i) {
      const double z = t.coord(2, i);
      if (z < start) {
        EXPECT_NEAR(t.temp(i), 20.0, 1e-9) << "node " << i << " below the zone";
        continue;
      }
      if (z < start + 2.0) continue;  // conduction still settling
      const double r = LineRadius(t.coord(1, i), 5.0) / 1000.0;
      const double heated = (z - start) / 1000.0 / U;
      const double expected =
          20.0 + rate * heated + q * R / (2.0 * kappa) * ((r / R) * (r / R) - 0.5);
      EXPECT_NEAR(t.temp(i), expected, 1.5 * rate * run.dt)
          << "node " << i << " zone from " << c.zoneStart;
    }
  }
}

// Density and heat capacity that follow the temperature: a uniform source q heats the bar
// without exchange as int_T0^T rho(tau) c(tau) dtau = q t, everywhere alike.
TEST_F(ThermalBar, DensityAndHeatCapacityFollowTheTemperature) {
  const double eri = 1.0, sigi = 0.3588, U = 0.01;
  for (std::int32_t i = 1; i <= s.nnod; ++i) {
    s.eri(i) = eri;
    s.sigi(i) = sigi;
  }
  s.mat(1).tp(4) = -7.8;  // rho = 7800 - 7.8 T
  s.mat(1).tp(5) = 2.3;   // c = 460 + 2.3 T
  const double q = eri * sigi * 1.0e9;
  const auto energy = [](double T) {  // int_20^T (7800 - 7.8 tau)(460 + 2.3 tau) dtau
    const auto F = [](double x) {
      return 7800.0 * 460.0 * x + (7800.0 * 2.3 - 7.8 * 460.0) * x * x / 2.0 -
             7.8 * 2.3 * x * x * x / 3.0;
    };
    return F(T) - F(20.0);
  };
  const ThermalLineRun run = ThermalLine(s, ThermalMeshBox(s));
  ASSERT_TRUE(run.left);
  const double dT = q / ((7800.0 - 7.8 * 20.0) * (460.0 + 2.3 * 20.0)) * run.dt;
  for (std::int32_t i = 1; i <= s.nnod; ++i) {
    const double t = s.coord(2, i) / 1000.0 / U;
    const double expected = Root([&](double T) { return energy(T) - q * t; }, 20.0, 1000.0);
    EXPECT_NEAR(s.temp(i), expected, 1.5 * dT) << "node " << i;
  }
  // The top (after 1 s) reaches 101.8 degrees; with the properties held at 20 degrees it would
  // reach 112.8, with those at 0 degrees 120.
  const double top = Root([&](double T) { return energy(T) - q * 1.0; }, 20.0, 1000.0);
  EXPECT_NEAR(top, 101.8136, 1e-4);
  EXPECT_NEAR(s.temp(s.ncorn), top, 1.5 * dT);
}

// Steady conduction: a bar that stays long in the mesh with a uniform source q and surface
// exchange h to surroundings at T_inf settles at T(R) = T_inf + q R/(2h) on its surface and,
// with the conductivity integral theta(T) = int kappa dT, at theta(T(r)) = theta(T(R)) +
// q (R^2 - r^2)/4 inside: with constant and with temperature-dependent conductivity.
TEST(ThermalLineConduction, SteadyProfileOfAHeatedCooledBarMatchesTheClosedForm) {
  const double R = 5.0e-3, U = 2.5e-5, qv = 1.0e6, h = 1000.0, Tinf = 20.0;
  const struct {
    double kappa0, kappa1;  // kappa = kappa0 + kappa1 T
  } cases[] = {{4.0, 0.0}, {4.0, 0.4}};
  for (const auto& c : cases) {
    SolverState s = testing::RectMesh(0.0, 5.0, 0.0, 10.0, 4, 8);
    testing::UniformFlow(s, 0.0, U, 0.0, 0.0, 0.0, 0.0);
    s.vmax = U;  // passage 400 s: many times the settling times rho c R/(2h) and R^2/a
    for (std::int32_t i = 1; i <= s.nnod; ++i) {
      s.eri(i) = 0.001;
      s.sigi(i) = 1.0;  // q = eri sigi 1e9 = 1e6 W/m^3
    }
    s.mat(1).tp = {{7800.0, 460.0, c.kappa0, 0.0, 0.0, c.kappa1}};
    s.th2 = h;  // outside the contact zone, which lies above the mesh
    s.th3 = Tinf;
    s.th5 = 1.0e8;
    s.th6 = 1.0e9;
    s.th7 = Tinf;
    const ThermalLineRun run = ThermalLine(s, ThermalMeshBox(s));
    ASSERT_TRUE(run.left);
    const double k0 = c.kappa0;
    const double k1 = c.kappa1;
    const auto theta = [&](double T) { return k0 * T + k1 * T * T / 2.0; };
    const double surface = Tinf + qv * R / (2.0 * h);
    for (std::int32_t i = 1; i <= s.nnod; ++i) {
      if (s.coord(2, i) < 5.0) continue;  // settled after 200 s
      const double r = LineRadius(s.coord(1, i), 5.0) / 1000.0;
      const double target = theta(surface) + qv * (R * R - r * r) / 4.0;
      const double expected = Root([&](double T) { return theta(T) - target; }, 0.0, 1000.0);
      EXPECT_NEAR(s.temp(i), expected, 2e-3) << "node " << i << " kappa1 " << c.kappa1;
    }
  }
}

}  // namespace
}  // namespace plovar

namespace plovar {
namespace {

// The nearest-point rule against the plain search over every node and point, over a passage of
// line positions that move up through the mesh, drift and fold back (so nodes ahead of, behind
// and beside the line all occur), with points on node rows for equal distances.
TEST(AssignNodes, GivesEveryNodeTheTemperatureOfThePlainSearch) {
  SolverState s = testing::RectMesh(0.0, 5.0, 0.0, 10.0, 10, 20);
  const auto nnod = static_cast<std::size_t>(s.nnod);
  std::vector<double> dmin(nnod, 1.0e10), plainDmin(nnod, 1.0e10), plainTemp(nnod, -1.0);
  for (std::int32_t p = 1; p <= s.nnod; ++p) s.temp(p) = -1.0;
  std::mt19937 rng(4242u);
  std::uniform_real_distribution<double> jitter(-0.0004, 0.0004);
  constexpr std::size_t kPoints = 12;
  std::vector<double> r(kPoints), z(kPoints), t(kPoints);
  for (int step = 0; step < 60; ++step) {
    const double z0 = 0.0002 * (step < 40 ? step : 80 - step);  // line units: 0.2 mm steps
    for (std::size_t j = 0; j < kPoints; ++j) {
      r[j] = 0.005 * static_cast<double>(j) / (kPoints - 1);
      z[j] = step % 3 == 0 ? 0.0005 * std::round(z0 / 0.0005) : z0 + jitter(rng);
      t[j] = 100.0 * step + static_cast<double>(j);
    }
    AssignNodes(s, r, z, t, dmin);
    for (std::int32_t p = 1; p <= s.nnod; ++p) {
      const auto k = static_cast<std::size_t>(p - 1);
      for (std::size_t j = 0; j < kPoints; ++j) {
        const double dz = s.coord(2, p) - 1000.0 * z[j];
        const double dr = s.coord(1, p) - 1000.0 * r[j];
        if (dz * dz + dr * dr < plainDmin[k]) {
          plainDmin[k] = dz * dz + dr * dr;
          plainTemp[k] = t[j];
        }
      }
    }
  }
  int differ = 0;
  for (std::int32_t p = 1; p <= s.nnod; ++p) {
    const auto k = static_cast<std::size_t>(p - 1);
    differ += s.temp(p) != plainTemp[k] || dmin[k] != plainDmin[k];
  }
  EXPECT_EQ(differ, 0);
}

}  // namespace
}  // namespace plovar
