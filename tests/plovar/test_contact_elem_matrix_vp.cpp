// The element routine on an element with a contact side built by the contact preparation: the
// contact surface of the wall nodes, the penalty and friction entries of the wall nodes, and the
// prescribed velocity applied last; and the friction force of a whole sliding wall against the
// friction law's traction times the wall's area.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/one_based.h"
#include "plovar/analysis/contact_terms.h"
#include "plovar/analysis/flow_element.h"
#include "plovar/state/contact_records.h"
#include "test_flow_case.h"

namespace {

using common::MatrixView;
using plovar::PosU;
using plovar::PosV;
using plovar::flowtest::BuildMesh;
using plovar::flowtest::LineNodes;
using plovar::flowtest::MappedMesh;
using plovar::flowtest::Point;

constexpr int n = plovar::kElemUnknowns;

// Block [10, 30] x [0, 20] mm of 2 x 2 cells; the wall r = 30 carries code 9, its middle corner
// (30, 10) code 75. Element 3 has corners (20, 0), (30, 0), (30, 10): slots 2, 3 and 6 lie on
// the wall, slot 3 is the code-75 node.
class WallElement : public ::testing::Test {
 protected:
  void SetUp() override {
    MappedMesh m = BuildMesh(2, 2, [](int i, int j) { return Point{10.0 + 10.0 * i, 10.0 * j}; });
    for (std::int32_t node : LineNodes(m, 2, 0, 2, 2)) m.c.kode[std::size_t(node - 1)] = 9;
    m.c.kode[std::size_t(m.Corner(2, 1) - 1)] = 75;
    for (auto& v : m.c.vel) v = {0.0, kSpeed};
    m.c.fric = 0.3;
    s = plovar::flowtest::ToState(m.c);
    s.visc.assign(s.nnod, kMu);
    s.sigi.assign(s.nnod, 100.0);
    s.s11.assign(s.nnod, -50.0);
    s.s22.assign(s.nnod, 0.0);
    s.s12.assign(s.nnod, 0.0);
    plovar::ContactIni(s);
  }

  static constexpr double kSpeed = 10.0;
  static constexpr double kMu = 2.0;
  static constexpr int kElement = 3;
  plovar::SolverState s;
};

TEST_F(WallElement, ContactSurfaceIsTheWallSidesShareOfItsSurfaceOfRevolution) {
  // The wall side r = 30, z = 0..10: 30 * 10/6 at each corner, 30 * 10 * 2/3 at the mid-side
  // node; per unit of side length (10 mm) a tenth of that.
  const plovar::SlotSurface surface = plovar::ContactSurface(s, kElement);
  const double expected[6] = {0.0, 50.0, 50.0, 0.0, 0.0, 200.0};
  for (int i = 0; i < 6; ++i) {
    // The single-precision points of the side rule leave about 1e-7 of each share.
    EXPECT_NEAR(surface.share[std::size_t(i)], expected[i], 1e-6 * expected[i]) << i + 1;
    EXPECT_NEAR(surface.sharePerLength[std::size_t(i)], expected[i] / 10.0, 1e-7 * expected[i]);
  }
  const plovar::SlotSurface none = plovar::ContactSurface(s, 1);  // no wall side
  for (int i = 0; i < 6; ++i) EXPECT_EQ(none.share[std::size_t(i)], 0.0);
}

TEST_F(WallElement, PenaltyFrictionAndFixedRadialVelocityOnTheWallSlots) {
  std::vector<double> est(n * n, 7.0), r(n, 7.0);  // the routine clears both first
  plovar::ElemMatrixVP(s, kElement, est, r, n);
  std::vector<double> flow(n * n, 0.0), rf(n, 0.0);
  plovar::ElemFlowMatrix(s, kElement, flow, rf, n);
  const MatrixView<double> K(est, n);
  const MatrixView<double> F(flow, n);

  // Penalty multiplier 1: P = 1000 mu (share / side length); the contact pressure is the
  // radial compression 50 of s11 on the radial normal.
  const auto P = [&](double share) { return plovar::kPenaltyScale * kMu * share / 10.0; };
  const double tau = 0.3 * 100.0 * (1.0 - std::exp(-double(0.722f) * 50.0 / 100.0));
  const auto G = [&](double share) { return tau * share / kSpeed; };
  // The wall frame is (nr, nz) = (+-1, 0), friction direction (0, 1): penalty on u, drag on v.
  const struct {
    int a;
    double added;
  } diagonal[] = {
      {PosU(2), P(50.0)}, {PosV(2), G(50.0)}, {PosU(6), P(200.0)}, {PosV(6), G(200.0)},
      {PosV(3), G(50.0)}};

  const int fixed = PosU(3);  // code 75: radial velocity 0, friction, no penalty
  for (int a = 1; a <= n; ++a) {
    for (int b = 1; b <= n; ++b) {
      if (a == fixed || b == fixed) {
        EXPECT_EQ(K(a, b), a == b ? F(a, b) : 0.0) << a << "," << b;
        continue;
      }
      double added = 0.0;
      for (const auto& d : diagonal) {
        if (a == d.a && b == d.a) added = d.added;
      }
      EXPECT_NEAR(K(a, b), F(a, b) + added, 1e-7 * std::abs(F(a, b) + added) + 1e-9)
          << a << "," << b;
    }
  }
  for (double x : r) EXPECT_EQ(x, 0.0);  // targets 0 and the fixed value 0
}

TEST_F(WallElement, ElementAwayFromTheWallIsTheFlowMatrix) {
  std::vector<double> est(n * n), r(n), flow(n * n, 0.0), rf(n, 0.0);
  plovar::ElemMatrixVP(s, 1, est, r, n);
  plovar::ElemFlowMatrix(s, 1, flow, rf, n);
  EXPECT_EQ(est, flow);
  EXPECT_EQ(r, std::vector<double>(n, 0.0));
}

// A bar of 2 x 4 cells whose outer wall is the cone r = 20 - 0.3 z, z = 0..20 (code 73), every
// wall node sliding up the wall at speed V, under the hydrostatic stress -p0 (so that the
// contact pressure is p0 on any normal) and the shear flow stress k. The friction terms of all
// elements, applied to these velocities, push back on the wall nodes with the force
// tau * (the wall's surface per radian) along the wall: the law's traction times the area.
double WallFrictionForce(double p0, double k, double fric) {
  const double V = 0.4;
  MappedMesh m = BuildMesh(2, 4, [](int i, int j) {
    const double z = 5.0 * j;
    return Point{(20.0 - 0.3 * z) * i / 2, z};
  });
  const std::vector<std::int32_t> wall = LineNodes(m, 2, 0, 2, 4);
  const double L = std::hypot(6.0, 20.0);
  const double t1 = -6.0 / L, t2 = 20.0 / L;  // up the wall
  for (std::int32_t node : wall) {
    m.c.kode[std::size_t(node - 1)] = 73;
    m.c.vel[std::size_t(node - 1)] = {V * t1, V * t2};
  }
  m.c.fric = fric;
  plovar::SolverState s = plovar::flowtest::ToState(m.c);
  s.visc.assign(s.nnod, 1.0);
  s.sigi.assign(s.nnod, k);
  s.s11.assign(s.nnod, -p0);
  s.s22.assign(s.nnod, -p0);
  s.s33.assign(s.nnod, -p0);
  s.s12.assign(s.nnod, 0.0);
  plovar::ContactIni(s);
  plovar::ContactSpeed(s);
  double force = 0.0;  // along the wall, against the sliding
  for (std::int32_t e = 1; e <= s.nel; ++e) {
    std::vector<double> est(n * n, 0.0), r(n, 0.0);
    plovar::ContactFriction(s, e, est, r, n);
    const MatrixView<double> K(est, n);
    for (int i = 1; i <= 6; ++i) {
      double fu = 0.0, fv = 0.0;
      for (int j = 1; j <= 6; ++j) {
        const std::int32_t nj = std::abs(s.elnod(j, e));
        fu += K(PosU(i), PosU(j)) * s.vel(1, nj) + K(PosU(i), PosV(j)) * s.vel(2, nj);
        fv += K(PosV(i), PosU(j)) * s.vel(1, nj) + K(PosV(i), PosV(j)) * s.vel(2, nj);
      }
      force += fu * t1 + fv * t2;
    }
  }
  return force;
}

TEST(FrictionTraction, SlidingWallFeelsTheLawsTractionTimesItsArea) {
  const double L = std::hypot(6.0, 20.0);
  const double area = L * (20.0 + 14.0) / 2.0;  // per radian
  const double k = 250.0;
  const struct {
    const char* what;
    double p0, fric, tau;
  } cases[] = {
      {"low pressure: Coulomb-like", 20.0, 0.1, 0.1 * k * (1.0 - std::exp(-double(0.722f) * 0.08))},
      {"high pressure: saturated", 1.0e5, 0.1, 0.1 * k},
      {"sticking factor", 600.0, 1.0, k * (1.0 - std::exp(-double(0.722f) * 2.4))},
      {"tension: no contact pressure", -100.0, 0.3, 0.0},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(WallFrictionForce(c.p0, k, c.fric), c.tau * area, 1e-6 * k * area) << c.what;
  }
}

}  // namespace
