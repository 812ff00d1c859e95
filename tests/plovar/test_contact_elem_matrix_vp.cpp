// The element routine on an element with a contact side built by the contact preparation: the
// side measure of the side record, the penalty and friction entries of the wall nodes, and the
// prescribed velocity applied last.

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
    plovar::ContactIni(s);
  }

  static constexpr double kSpeed = 10.0;
  static constexpr double kMu = 2.0;
  static constexpr int kElement = 3;
  plovar::SolverState s;
};

TEST_F(WallElement, SideMeasureSumsTheEdgeJacobiansWithTheSideWeights) {
  // Straight sides: det J = 2 * area = 100 at every point; weights 5/9, 8/9, 5/9.
  const double w = double(5.0f / 9.0f) + double(8.0f / 9.0f) + double(5.0f / 9.0f);
  EXPECT_NEAR(plovar::SideMeasure(s, kElement), 100.0 * w, 1e-10);
  EXPECT_EQ(plovar::SideMeasure(s, 1), 0.0);  // no wall side
}

TEST_F(WallElement, PenaltyFrictionAndFixedRadialVelocityOnTheWallSlots) {
  std::vector<double> est(n * n, 7.0), r(n, 7.0);  // the routine clears both first
  plovar::ElemMatrixVP(s, kElement, est, r, n);
  std::vector<double> flow(n * n, 0.0), rf(n, 0.0);
  plovar::ElemFlowMatrix(s, kElement, flow, rf, n);
  const MatrixView<double> K(est, n);
  const MatrixView<double> F(flow, n);

  const double L = plovar::SideMeasure(s, kElement);
  const double P = L * kMu * 1.0 * 100.0 * kSpeed;  // penalty multiplier 1, vmax = speed
  const double tau = 0.3 * 100.0 * (1.0 - std::exp(-double(0.722f) * 50.0 / 100.0));
  const auto G = [&](double g) { return g * double(3.0e-4f) * L * 30.0 * tau / kSpeed; };
  const double corner = double(5.0f / 9.0f);
  const double mid = double(8.0f / 9.0f);
  // The wall frame is (nr, nz) = (+-1, 0), friction direction (0, 1): penalty on u, drag on v.
  const struct {
    int a;
    double added;
  } diagonal[] = {
      {PosU(2), P}, {PosV(2), G(corner)}, {PosU(6), P}, {PosV(6), G(mid)}, {PosV(3), G(corner)}};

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
      EXPECT_NEAR(K(a, b), F(a, b) + added, 1e-9 * std::abs(F(a, b) + added) + 1e-9)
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

}  // namespace
