// Physics of whole calls: plug flow in a straight cylinder, volume flux through the rows of a
// converging die, and the scaling of the flow field with the prescribed velocities.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "test_flow_case.h"

namespace {

using plovar::flowtest::BuildMesh;
using plovar::flowtest::ConvergingDie;
using plovar::flowtest::FlowCase;
using plovar::flowtest::FlowResult;
using plovar::flowtest::LineNodes;
using plovar::flowtest::MappedMesh;
using plovar::flowtest::Point;
using plovar::flowtest::ReadText;
using plovar::flowtest::SetEntryAndAxis;
using plovar::flowtest::Solve;
using plovar::flowtest::TempDir;

constexpr double kPi = 3.14159265358979323846;
constexpr double kV0 = 10.0;  // entry speed, mm/s

int LogLines(const TempDir& dir, const std::string& name) {
  const std::string log = ReadText(dir.path() / name);
  return int(std::count(log.begin(), log.end(), '\n'));
}

void ExpectFinite(const FlowResult& res) {
  for (double v : res.all) ASSERT_TRUE(std::isfinite(v));
}

// Every node moves with (0, v0).
void ExpectPlugFlow(const FlowResult& res) {
  ExpectFinite(res);
  for (std::size_t i = 0; i < res.vel.size(); ++i) {
    EXPECT_NEAR(res.vel[i][0], 0.0, 1e-4 * kV0) << "node " << i + 1;
    EXPECT_NEAR(res.vel[i][1], kV0, 1e-4 * kV0) << "node " << i + 1;
  }
}

// A straight cylinder of radius 20 mm and length 40 mm.
MappedMesh Cylinder() {
  return BuildMesh(4, 8, [](int i, int j) { return Point{20.0 * i / 4, 40.0 * j / 8}; });
}

// Entry velocity prescribed, exit free, no wall: the rigid translation v = v0, u = 0 dissipates
// nothing and is incompressible, so it is the flow field.
TEST(PhysicsFlow, StraightCylinderWithFreeSurfaceGivesPlugFlow) {
  MappedMesh m = Cylinder();
  SetEntryAndAxis(m, kV0, false);
  for (auto& v : m.c.vel) v = {0.0, 0.0};
  for (std::int32_t n : LineNodes(m, 0, 0, m.nr, 0)) m.c.vel[std::size_t(n - 1)] = {0.0, kV0};
  TempDir dir;
  const FlowResult res = Solve(m.c, true, dir);
  ExpectPlugFlow(res);
  const int lines = LogLines(dir, "solver_1.log");
  EXPECT_LT(lines, 17) << "converged before the limit: header, iterations, closing line";
}

// The same cylinder inside a frictionless die wall held by the normal penalty.
TEST(PhysicsFlow, StraightCylinderInFrictionlessDieGivesPlugFlow) {
  MappedMesh m = Cylinder();
  SetEntryAndAxis(m, kV0, true);
  m.c.fric = 0.0;
  TempDir dir;
  const FlowResult res = Solve(m.c, false, dir);
  ExpectPlugFlow(res);
}

// Upsetting of a cylinder of radius 15 mm and height H = 30 mm between frictionless platens
// moving towards each other: the lower one up at vb, the upper one down at vt; the lateral
// surface is free. The homogeneous compression u = (vb - vt) r/(2H), v = vb + (vt - vb) z/H is
// incompressible and lies in the element space, the free surface carries no radial stress, so
// s11 = 0 everywhere and the axial stress is -3 mu (vb - vt)/H with mu = sigi/eri. Started from
// that field (direct iteration of a rate-independent material from rest needs far more than
// the 15 iterations of the call), the call must keep it and stop at once.
TEST(PhysicsFlow, UpsettingBetweenFrictionlessPlatensStaysHomogeneous) {
  const double H = 30.0;
  const double vb = kV0;
  const double vt = -1.5 * kV0;
  MappedMesh m = BuildMesh(3, 6, [&](int i, int j) { return Point{15.0 * i / 3, H * j / 6}; });
  FlowCase& c = m.c;
  const auto exact = [&](const Point& p) {
    return std::array<double, 2>{(vb - vt) * p.r / (2.0 * H), vb + (vt - vb) * p.z / H};
  };
  for (std::size_t i = 0; i < c.x.size(); ++i) c.vel[i] = exact(c.x[i]);
  for (std::int32_t n : LineNodes(m, 0, 0, 0, m.nz)) c.kode[std::size_t(n - 1)] = 5;
  for (std::int32_t n : LineNodes(m, 0, 0, m.nr, 0)) c.kode[std::size_t(n - 1)] = 10;
  for (std::int32_t n : LineNodes(m, 0, m.nz, m.nr, m.nz)) c.kode[std::size_t(n - 1)] = 10;
  TempDir dir;
  const FlowResult res = Solve(c, true, dir);
  ExpectFinite(res);
  for (std::size_t i = 0; i < res.vel.size(); ++i) {
    const auto v = exact(c.x[i]);
    EXPECT_NEAR(res.vel[i][0], v[0], 1e-4 * kV0) << "node " << i + 1;
    EXPECT_NEAR(res.vel[i][1], v[1], 1e-4 * kV0) << "node " << i + 1;
    const double mu = res.sigi[i] / res.eri[i];
    EXPECT_NEAR(res.s22[i], -3.0 * mu * (vb - vt) / H, 1e-4 * std::abs(res.s22[i])) << i + 1;
    EXPECT_NEAR(res.s11[i], 0.0, 1e-4 * std::abs(res.s22[i])) << "node " << i + 1;
  }
  EXPECT_LE(LogLines(dir, "solver_1.log"), 5) << "header, at most 3 iterations, closing line";
}

// Nothing moves: no lower rate limit, no penalty, no sliding speed. Both calls must come back
// at rest with finite values; under the full step the strain criterion of the first update is
// 0/0 and is logged as undefined without keeping the loop running.
TEST(PhysicsFlow, DieAtRestStaysAtRestWithFiniteResults) {
  MappedMesh m = ConvergingDie(kV0, 0.1, 4);
  for (auto& v : m.c.vel) v = {0.0, 0.0};
  for (const bool grn : {true, false}) {
    TempDir dir;
    const FlowResult res = Solve(m.c, grn, dir);
    ExpectFinite(res);
    for (const auto& v : res.vel) {
      EXPECT_EQ(v[0], 0.0);
      EXPECT_EQ(v[1], 0.0);
    }
    const std::string log = ReadText(dir.path() / "solver_1.log");
    if (!grn) {
      EXPECT_NE(log.find("\n    15  0.00000E+00  0.00000E+00    undefined  0.00000E+00\n"),
                std::string::npos)
          << log;
    }
  }
}

// 2 pi integral of r v dr along row j, by Simpson's rule per element edge (r v is cubic on a
// straight edge of the quadratic element, so the rule is exact).
double RowFlux(const MappedMesh& m, const FlowResult& res, int j) {
  const auto nodes = LineNodes(m, 0, j, m.nr, j);
  double flux = 0.0;
  for (std::size_t k = 0; k + 2 < nodes.size(); k += 2) {
    const auto f = [&](std::size_t at) {
      const std::size_t n = std::size_t(nodes[at] - 1);
      return m.c.x[n].r * res.vel[n][1];
    };
    const double L = m.c.x[std::size_t(nodes[k + 2] - 1)].r - m.c.x[std::size_t(nodes[k] - 1)].r;
    flux += L / 6.0 * (f(k) + 4.0 * f(k + 1) + f(k + 2));
  }
  return 2.0 * kPi * flux;
}

TEST(PhysicsFlow, ConvergingDieKeepsTheVolumeFluxThroughEveryRow) {
  const MappedMesh m = ConvergingDie(kV0, 0.1, 30);
  TempDir dir;
  const FlowResult res = Solve(m.c, false, dir);
  ExpectFinite(res);
  const double entry = kPi * 20.0 * 20.0 * kV0;  // the prescribed entry velocity
  for (int j = 0; j <= m.nz; ++j) {
    EXPECT_NEAR(RowFlux(m, res, j), entry, 0.005 * entry) << "row " << j;
  }
  // The material speeds up by the area ratio (20/14)^2 on its way to the exit.
  const double exitAxis = res.vel[std::size_t(m.Corner(0, m.nz) - 1)][1];
  EXPECT_GT(exitAxis, 1.5 * kV0);
}

TEST(PhysicsFlow, ScalingThePrescribedVelocitiesScalesTheFlow) {
  const double factor = 2.5;
  const MappedMesh slow = ConvergingDie(kV0, 0.1, 12);
  const MappedMesh fast = ConvergingDie(factor * kV0, 0.1, 12);
  TempDir d1;
  TempDir d2;
  const FlowResult a = Solve(slow.c, false, d1);
  const FlowResult b = Solve(fast.c, false, d2);
  ASSERT_EQ(a.vel.size(), b.vel.size());
  double vmax = 0.0;
  for (const auto& v : a.vel) vmax = std::max({vmax, std::abs(v[0]), std::abs(v[1])});
  for (std::size_t i = 0; i < a.vel.size(); ++i) {
    for (int k = 0; k < 2; ++k) {
      EXPECT_NEAR(b.vel[i][k], factor * a.vel[i][k], 0.01 * factor * vmax)
          << "node " << i + 1 << " component " << k + 1;
    }
  }
}

}  // namespace
