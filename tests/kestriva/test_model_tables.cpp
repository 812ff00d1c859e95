// Gauss tables of the quadrilateral and the solver data of the run.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "common/one_based.h"
#include "kestriva/analysis/el_data_ini_solver.h"
#include "kestriva/model/element_data_ini.h"
#include "kestriva/model/gen_grid.h"
#include "progon/element_geometry.h"
#include "test_input_support.h"

namespace kestriva {
namespace {

// Entry (k, g) of a shape-function table: local node k at Gauss point g.
double Entry(const std::vector<double>& table, std::int32_t k, std::int32_t g) {
  // Both indices count from 1, as the callers' loops from 1 to 4 show, and the 4 is the table's
  // extent in local nodes.
  return common::MatrixView<const double>(table, 4)(k, g);
}

Model TablesModel() {
  Model m;
  ELEMENT_DATA_INI(m);
  return m;
}

TEST(ModelElementData, GaussPointsAndWeights) {
  const Model m = TablesModel();
  EXPECT_EQ(Model::nen, 4);
  EXPECT_EQ(Model::ngp, 4);
  const double a = 0.5773502588272095;
  // The Gauss coordinate is 1/sqrt(3) rounded to single precision and widened again, so it departs
  // from the double value in the eighth decimal. The exact comparisons below depend on that
  // rounding.
  EXPECT_EQ(kGaussA, static_cast<double>(static_cast<float>(1.0 / std::sqrt(3.0))));
  // Coordinates lie in pairs (xi, eta), so the points run (a, a), (a, -a), (-a, -a), (-a, a), the
  // same order as the element corners.
  const double expected[] = {a, a, a, -a, -a, -a, -a, a};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(m.gpt[i], expected[i]);
  for (double w : m.gwt) EXPECT_EQ(w, 1.0);
}

TEST(ModelElementData, PartitionOfUnityAndDerivativeSums) {
  const Model m = TablesModel();
  for (std::int32_t g = 1; g <= 4; ++g) {
    double sumN = 0.0, sumXi = 0.0, sumEta = 0.0;
    for (std::int32_t k = 1; k <= 4; ++k) {
      sumN += Entry(m.shapeN, k, g);
      sumXi += Entry(m.dNdXi, k, g);
      sumEta += Entry(m.dNdEta, k, g);
    }
    // The four functions add up to the constant 1, so their derivatives in either direction must
    // cancel.
    EXPECT_NEAR(sumN, 1.0, 1e-15);
    EXPECT_NEAR(sumXi, 0.0, 1e-15);
    EXPECT_NEAR(sumEta, 0.0, 1e-15);
  }
  // Node 1 at point 1 gives (1 + a)^2 / 4 with the single-precision a, which 1/sqrt(3) in full
  // double precision would miss at this tolerance.
  EXPECT_NEAR(Entry(m.shapeN, 1, 1), 0.6220084597555662, 1e-15);
}

// Each shape function is 1 at its own corner and 0 at the others: checked through the
// bilinear extrapolation of the Gauss values, and the derivatives against finite differences.
TEST(ModelElementData, ShapeFunctionsMatchTheirCornersAndDerivatives) {
  const Model m = TablesModel();
  const double corners[4][2] = {{1, 1}, {1, -1}, {-1, -1}, {-1, 1}};
  for (std::int32_t g = 1; g <= 4; ++g) {
    // Point g counts from 1 while gpt is flat from 0: g = 3 reads entries 4 and 5, both -a.
    const double xi = m.gpt[2 * (g - 1)], eta = m.gpt[2 * (g - 1) + 1];
    for (std::int32_t k = 1; k <= 4; ++k) {
      const double ck = corners[k - 1][0], ek = corners[k - 1][1];
      auto N = [&](double s, double t) { return (1 + ck * s) * (1 + ek * t) / 4; };
      const double h = 1e-6;
      EXPECT_NEAR(Entry(m.shapeN, k, g), N(xi, eta), 1e-15);
      // N is linear in each variable, so the central difference has no truncation error. Rounding
      // divided by 2h remains, roughly 1e-10, hence the wider tolerance.
      EXPECT_NEAR(Entry(m.dNdXi, k, g), (N(xi + h, eta) - N(xi - h, eta)) / (2 * h),
                  1e-9);
      EXPECT_NEAR(Entry(m.dNdEta, k, g), (N(xi, eta + h) - N(xi, eta - h)) / (2 * h),
                  1e-9);
      EXPECT_EQ(N(ck, ek), 1.0);
    }
  }
}

Model GridModel() {
  Model m = kestriva_test::SmallGridModel();
  GenGrid(m);
  ELEMENT_DATA_INI(m);
  return m;
}

// With the grid's corner order, the Jacobian determinant of every element is negative and its
// magnitude times the four unit weights is the element's area.
TEST(ModelElementData, JacobianOfGridElementsGivesTheirArea) {
  const Model m = GridModel();
  for (std::int32_t e = 1; e <= m.ne; ++e) {
    double x[4], y[4];
    for (std::int32_t k = 1; k <= 4; ++k) {
      x[k - 1] = m.node(m.elem(e).corner(k)).x;
      y[k - 1] = m.node(m.elem(e).corner(k)).y;
    }
    double area = 0.0;
    for (int g = 1; g <= 4; ++g) {
      const double det = progon::Jacobian(g, 4, m.dNdXi, m.dNdEta, x, y).detJ;
      EXPECT_LT(det, 0.0);
      area += det * m.gwt[g - 1];
    }
    // Corners 1 and 2 differ in x, corners 1 and 4 in y. Thus xi runs along y and eta along x,
    // which makes each determinant -(width * height) / 4, and the four points sum to minus the
    // area.
    const double rect = (x[0] - x[1]) * (y[0] - y[3]);
    EXPECT_NEAR(-area, rect, 1e-12 * rect);
  }
}

TEST(ModelSolverData, SizesConnectivityAndStartValues) {
  Model m = GridModel();
  // Nonzero values are planted so that the zero check further down proves the solver setup resets
  // them.
  for (Node& n : m.nodes) n.epsRes = n.epsIUnl = n.sigIUnl = 5.0;
  ELDataIniSolver(m);
  EXPECT_EQ(m.maxIter, 30);
  // The grid has 6 columns of 14 nodes: 5 * 13 = 65 elements, 84 nodes and, with two unknowns per
  // node, 168 equations.
  EXPECT_EQ(m.nel, 65);
  EXPECT_EQ(m.nnel, 4);
  EXPECT_EQ(m.nnod, 84);
  EXPECT_EQ(m.ncel, 0);
  EXPECT_EQ(m.ncn, 8);
  EXPECT_EQ(m.neq, 168);
  ASSERT_EQ(m.vpValueSlv.size(), 168u);
  for (double v : m.vpValueSlv) EXPECT_EQ(v, 0.0);
  // Stops the test on a wrong size, since the loop below indexes elnod unchecked, four entries per
  // element.
  ASSERT_EQ(m.elnod.size(), 65u * 4u);
  for (std::int32_t e = 1; e <= 65; ++e) {
    for (std::int32_t s = 1; s <= 4; ++s)
      EXPECT_EQ(m.elnod[(e - 1) * 4 + (s - 1)], m.elem(e).corner(s));
  }
  const progon::Problem p = m.problem();
  EXPECT_EQ(p.neq(), 168);
  EXPECT_EQ(p.ncn(), 8);
  EXPECT_EQ(m.yTip, m.Ymax);
  EXPECT_EQ(m.yAxisTop, m.node(14).y);
  for (const Node& n : m.nodes) EXPECT_EQ(n.epsRes + n.epsIUnl + n.sigIUnl, 0.0);
  ReleaseSolverVector(m);
  EXPECT_TRUE(m.vpValueSlv.empty());
}

TEST(ModelSolverData, AxisTopUsesSinglePrecisionTolerance) {
  Model m = GridModel();
  EXPECT_EQ(kAxisTol, static_cast<double>(1.0e-20f));
  m.node(14).x = 2e-20;  // the top axis node leaves the axis
  ELDataIniSolver(m);
  EXPECT_EQ(m.yAxisTop, m.node(13).y);
  // Within the tolerance though not zero, so node 13 still counts as lying on the axis.
  m.node(13).x = 0.9e-20;
  ELDataIniSolver(m);
  EXPECT_EQ(m.yAxisTop, m.node(13).y);
  // With the whole first column moved off the axis no node qualifies, and the value stays at
  // -1000.
  for (std::int32_t r = 1; r <= 14; ++r) m.node(r).x = 1.0;
  ELDataIniSolver(m);
  EXPECT_EQ(m.yAxisTop, -1000.0);
}

struct PairingCase {
  std::vector<double> dLoad;
  std::vector<double> dLoadEff;
};

TEST(ModelSolverData, ReloadingStagesMakeUpTheUnloadedDepth) {
  // Odd stages from the third on add the change of the stage before: 0.3 + (-0.2) = 0.1. The last
  // case adds the raw 0.4, giving 0.9; other stages are copied.
  const PairingCase cases[] = {
      {{0.5, -0.2, 0.3, -0.3}, {0.5, -0.2, 0.1, -0.3}},
      {{0.5}, {0.5}},
      {{0.5, -0.2}, {0.5, -0.2}},
      {{}, {}},
      {{0.1, 0.2, 0.3, 0.4, 0.5}, {0.1, 0.2, 0.5, 0.4, 0.9}},  // every odd stage from 3 on
  };
  for (const PairingCase& c : cases) {
    Model m = GridModel();
    m.nLoad = static_cast<std::int32_t>(c.dLoad.size());
    for (std::int32_t i = 1; i <= m.nLoad; ++i) m.dLoad(i) = c.dLoad[i - 1];
    // For the empty schedule this lands in stage 1, which must still come out as zero.
    m.dLoad(m.nLoad + 1) = 9.0;  // beyond nLoad: not taken
    ELDataIniSolver(m);
    for (std::int32_t i = 1; i <= kMaxLoad; ++i) {
      const double want = i <= m.nLoad ? c.dLoadEff[i - 1] : 0.0;
      // Sums such as 0.3 - 0.2 miss 0.1 by a few last bits, so exact equality would fail here.
      EXPECT_DOUBLE_EQ(m.dLoadEff(i), want) << "stage " << i;
    }
  }
}

}  // namespace
}  // namespace kestriva
