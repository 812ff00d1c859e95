// Routines of the loading and unloading steps on small hand-made or generated models: contact
// placement and release, unloading bookkeeping, the indenter force, and the frontal solve with
// the element routine on a uniform strain field.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kestriva/analysis/contact_check.h"
#include "kestriva/analysis/contact_force.h"
#include "kestriva/analysis/elem_matrix.h"
#include "kestriva/analysis/loading_step.h"
#include "kestriva/analysis/nodal_stress.h"
#include "kestriva/analysis/unloading_step.h"
#include "kestriva/analysis/el_data_ini_solver.h"
#include "kestriva/model/data_ini.h"
#include "kestriva/model/element_data_ini.h"
#include "kestriva/model/gen_grid.h"
#include "kestriva/model/grid_adapt.h"
#include "test_input_support.h"

namespace kestriva {
namespace {

// A model of nn loose nodes (no elements), all interior.
Model Nodes(std::int32_t nn) {
  Model m;
  m.nn = nn;
  m.nodes.resize(static_cast<std::size_t>(nn));
  return m;
}

TEST(CheckContactR, ReleasesFromTheFirstReleasedNodeToTheEdge) {
  Model m = Nodes(80);
  m.node(1).code = 9;
  m.node(1).sigY = -4;
  const std::vector<std::pair<std::int32_t, double>> contact{{30, -5}, {44, 2}, {58, -3},
                                                             {72, -1}};
  for (auto [n, sigY] : contact) {
    m.node(n).code = 10;
    m.node(n).sigY = sigY;
  }
  ContactRelease release = CheckContactR(m);
  EXPECT_TRUE(release.reSolve);
  EXPECT_EQ(m.node(30).code, 10);
  EXPECT_EQ(m.node(44).code, 1);
  EXPECT_EQ(m.node(58).code, 1);
  EXPECT_EQ(m.node(72).code, 1);
  EXPECT_EQ(m.node(1).code, 9);
  EXPECT_EQ(release.nContact, 2);  // node 30 and the axis node
  m.node(1).sigY = 1.0;    // the axis node no longer presses
  release = CheckContactR(m);
  EXPECT_FALSE(release.reSolve);
  EXPECT_EQ(release.nContact, 1);
}

TEST(CheckContactN, ReleasesEveryContactNodeWithoutCompression) {
  Model m = Nodes(6);
  const std::vector<std::pair<std::int32_t, double>> state{
      {9, 0.0}, {10, -1.0}, {10, 0.0}, {10, -2.0}, {10, 3.0}, {1, -5.0}};
  for (std::int32_t n = 1; n <= 6; ++n) {
    m.node(n).code = state[static_cast<std::size_t>(n - 1)].first;
    m.node(n).sigY = state[static_cast<std::size_t>(n - 1)].second;
  }
  ContactRelease release = CheckContactN(m);
  EXPECT_TRUE(release.reSolve);
  const std::vector<std::int32_t> codes{9, 10, 1, 10, 1, 1};
  for (std::int32_t n = 1; n <= 6; ++n) EXPECT_EQ(m.node(n).code, codes[n - 1]) << n;
  EXPECT_EQ(release.nContact, 3);  // the axis node at sigY = 0 and nodes 2 and 4
  release = CheckContactN(m);
  EXPECT_FALSE(release.reSolve);
}

TEST(ContactForce, OnlyTheAxisNodeGivesTheAreaFloor) {
  Model m = Nodes(3);
  m.node(1).code = 9;
  m.node(1).sigY = -100;
  ContactForce(m);
  EXPECT_EQ(m.F, 9.999999682655225e-21);
  EXPECT_EQ(m.P, 0.0);
  EXPECT_EQ(m.Ssr, 0.0);
}

TEST(ContactForce, RingBetweenTwoNodes) {
  Model m = Nodes(2);
  m.node(1) = Node{};
  m.node(1).code = 9;
  m.node(1).sigY = -100;
  m.node(1).sigI = 300;
  m.node(1).epsI = 0.02;
  m.node(2).x = 0.01;
  m.node(2).code = 10;
  m.node(2).sigY = -50;
  m.node(2).sigI = 100;
  m.node(2).epsI = 0.04;
  ContactForce(m);
  const double dA = kPi * 0.0001;
  EXPECT_NEAR(m.F, dA, 1e-18);
  EXPECT_NEAR(m.Ssr, -75.0, 1e-12);
  EXPECT_NEAR(m.SiMean, 200.0, 1e-12);
  EXPECT_NEAR(m.EiMean, 0.03, 1e-15);
  EXPECT_NEAR(m.P, 1000 * -75.0 * dA, 1e-12);
}

// Many contact nodes with the same stress: the rings add up to the disc pi x^2 of the last one;
// a released node in between leaves a gap that is still counted. The list is not limited to
// 100 entries.
TEST(ContactForce, ManyContactNodesAddUpToTheDisc) {
  const std::int32_t k = 250;
  Model m = Nodes(k + 1);
  for (std::int32_t n = 1; n <= k; ++n) {
    m.node(n).x = 0.001 * (n - 1);
    m.node(n).code = n == 1 ? 9 : 10;
    m.node(n).sigY = -20;
  }
  m.node(7).code = 1;
  m.node(k + 1).x = 1.0;  // an interior node far out does not count
  m.node(k + 1).sigY = -1e6;
  ContactForce(m);
  const double r = 0.001 * (k - 1);
  EXPECT_EQ(m.contactList.size(), static_cast<std::size_t>(k - 1));
  EXPECT_NEAR(m.F, kPi * r * r, 1e-12);
  EXPECT_NEAR(m.Ssr, -20.0, 1e-9);
  EXPECT_NEAR(m.P, -20.0 * kPi * r * r * 1000, 1e-6);
}

// Top surface at y = 1 with the apex on the axis node: the first step of the first stage.
TEST(GenBoundCondN, FirstStepPutsTheTopNodesUnderTheFaceInContact) {
  Model m = Nodes(6);
  const std::vector<double> xs{0.0, 0.001, 0.002, 0.0035, 0.004};
  for (std::size_t i = 0; i < xs.size(); ++i) {
    Node& n = m.nodes[i];
    n.x = xs[i];
    n.y = 1.0;
    n.code = i == 0 ? 9 : (i == 3 ? 1 : 10);
    n.ux = 0.5;
  }
  m.node(6).y = 0.5;  // an interior node below the surface keeps its state
  m.node(6).ux = 0.7;
  m.alpha = 70.3 * 2 * kPi / 360;
  m.yAxisTop = 1.0;
  m.nStep = 2;
  m.iLoad = 1;
  m.dLoadEff(1) = 0.0024;
  GenBoundCondN(m);
  const double dH = 0.0012;
  EXPECT_DOUBLE_EQ(m.dH, dH);
  EXPECT_DOUBLE_EQ(m.yTip, 1.0 - dH);
  const double t = std::tan(kPi / 2 - m.alpha);
  EXPECT_LT(0.002, dH * std::tan(m.alpha));
  EXPECT_GT(0.0035, dH * std::tan(m.alpha));
  EXPECT_EQ(m.node(1).code, 9);
  EXPECT_NEAR(m.node(1).uy, -dH, 1e-15);
  for (std::int32_t n : {2, 3}) {
    EXPECT_EQ(m.node(n).code, 10) << n;
    EXPECT_NEAR(m.node(n).uy, m.node(n).x * t - dH, 1e-15) << n;
    EXPECT_EQ(m.node(n).ux, 0.0) << n;
  }
  for (std::int32_t n : {4, 5}) {
    EXPECT_EQ(m.node(n).code, 1) << n;
    EXPECT_EQ(m.node(n).ux, 0.5) << n;
  }
  EXPECT_EQ(m.node(6).code, 0);
  EXPECT_EQ(m.node(6).ux, 0.7);
}

TEST(GenBoundCondR, StepOfTheUnloadingStage) {
  Model m = Nodes(3);
  m.node(1).code = 9;
  m.node(2).code = 10;
  m.node(3).code = 1;
  m.node(3).uy = 0.25;
  m.kUnload = 2;
  m.nStep = 10;
  m.iLoad = 2;
  m.dLoad(2) = -0.02;
  m.dH = 0.05;
  m.Ymax = 1.0;
  GenBoundCondR(m);
  EXPECT_NEAR(m.dH, 0.049, 1e-15);
  EXPECT_NEAR(m.yTip, 1.0 - 0.049, 1e-15);
  EXPECT_NEAR(m.node(1).uy, 0.001, 1e-18);
  EXPECT_NEAR(m.node(2).uy, 0.001, 1e-18);
  EXPECT_EQ(m.node(3).uy, 0.25);
}

TEST(UnloadState, SumsClampedEquivalentValuesAndResidualStrain) {
  Model m = Nodes(2);
  m.mats[0] = Material{0.3, 0.002, 200.0, 0.2, 400.0, 100000.0, 200.0 / 0.198};
  for (Node& n : m.nodes) n.layer = 1;
  Node& yielded = m.node(1);
  yielded.sav.ux = 0.1;
  yielded.sav.sigY = -300;
  yielded.sav.epsI = 0.01;
  yielded.sav.sigI = 300;
  Node& elastic = m.node(2);
  elastic.sav.epsI = 0.001;
  elastic.sav.sigI = 100;
  UnloadIni(m);
  for (int step = 0; step < 2; ++step) {  // two steps of increments
    yielded.ux = -0.01;
    yielded.sigY = 100;
    yielded.epsI = 0.006;
    yielded.sigI = 50;
    elastic.epsI = 0.0002;
    elastic.sigI = 20;
    AccumUnload(m);
  }
  UpdateUnloadState(m);
  EXPECT_NEAR(yielded.ux, 0.08, 1e-15);
  EXPECT_NEAR(yielded.sigY, -100, 1e-12);
  EXPECT_EQ(yielded.epsI, 0.0);  // 0.01 - 0.012 is clamped at 0
  EXPECT_NEAR(yielded.sigI, 200, 1e-12);
  EXPECT_NEAR(elastic.epsI, 0.0006, 1e-15);
  ResidualStrain(m);
  EXPECT_NEAR(yielded.epsRes, 0.01 - 300 / 100000.0, 1e-15);
  EXPECT_EQ(yielded.epsIUnl, 0.01);
  EXPECT_EQ(yielded.sigIUnl, 300);
  EXPECT_EQ(elastic.epsRes, 0.0);  // never yielded: reloads on the loading curve
  EndUnload(m);
  EXPECT_NEAR(yielded.sav.ux, 0.08, 1e-15);
  EXPECT_EQ(yielded.sav.epsI, 0.0);
  EXPECT_NEAR(yielded.sav.sigY, -100, 1e-12);
}

// An unloading stage that makes no step (kUnload or nStep 0) ends with the state it started
// from, not with the unloaded state of an earlier stage or zeros.
TEST(UnloadState, StageWithoutStepsKeepsTheLoadedState) {
  Model m = Nodes(1);
  m.mats[0] = Material{0.3, 0.002, 200.0, 0.2, 400.0, 100000.0, 200.0 / 0.198};
  Node& n = m.node(1);
  n.layer = 1;
  n.ux = 0.1;
  n.uy = -0.2;
  n.sigY = -300;
  n.epsI = 0.01;
  n.sigI = 300;
  SaveStepState(m);
  n.unl = NodeUnload{};  // left by an earlier unloading stage
  n.unl.uy = 0.5;
  UnloadIni(m);
  ResidualStrain(m);
  EndUnload(m);
  EXPECT_EQ(n.ux, 0.1);
  EXPECT_EQ(n.uy, -0.2);
  EXPECT_EQ(n.sigY, -300);
  EXPECT_EQ(n.epsI, 0.01);
  EXPECT_EQ(n.sigI, 300);
  EXPECT_EQ(n.sav.uy, -0.2);
  EXPECT_EQ(n.sav.sigI, 300);
}

// A generated specimen of one material whose top surface is pressed down uniformly: the
// frontal solve with ElemMatrix must reproduce the uniform plane-strain field with a free
// outer edge, uy = ey y, ux = -nu/(1-nu) ey x, and NodalStressN must average it back.
class UniformPress : public ::testing::Test {
 protected:
  void SetUp() override {
    kestriva_test::TempDir dir;
    kestriva_test::InpDat inp;
    inp.Set(7, "0.01").Set(10, "7").Set(11, "3").Set(12, "0.4").Set(14, "-0.2");
    for (int line : {20, 26}) inp.Set(line, "0.3");
    for (int line : {21, 27}) inp.Set(line, "0.002");
    for (int line : {22, 28}) inp.Set(line, "200.0");
    for (int line : {23, 29}) inp.Set(line, "0.2");
    for (int line : {24, 30}) inp.Set(line, "400.0");
    inp.Write(dir / "inp.dat");
    DataIni(m, dir / "inp.dat");
    GenGrid(m);
    GridAdapt(m);
    ELEMENT_DATA_INI(m);
    ELDataIniSolver(m);
    for (Node& n : m.nodes) {
      n.Es = m.mat(1).E;
      if (n.code == 9 || n.code == 1 || n.code == 10) {
        if (n.y >= m.Ymax - kBoundaryTol) {
          n.code = n.code == 9 ? 9 : 10;
          n.uy = ey * n.y;
        }
      }
    }
  }
  Model m;
  const double ey = -0.001;
};

TEST_F(UniformPress, FrontalSolveReproducesTheUniformField) {
  SolveFrontal(m);
  const double nu = m.mat(1).nu;
  // The front keeps its coefficients in single precision.
  const double tol = 1e-5 * std::abs(ey) * m.Ymax;
  for (std::int32_t i = 1; i <= m.nn; ++i) {
    const Node& n = m.node(i);
    EXPECT_NEAR(m.uy(i), ey * n.y, tol) << "node " << i;
    EXPECT_NEAR(m.ux(i), -nu / (1 - nu) * ey * n.x, tol) << "node " << i;
  }
  // Every element matrix is reached through the corner list: the corners come back positive.
  for (std::int32_t v : m.elnod) EXPECT_GT(v, 0);
}

TEST_F(UniformPress, NodalStressNAveragesTheUniformStrain) {
  const double nu = m.mat(1).nu;
  const double ex = -nu / (1 - nu) * ey;
  for (Node& n : m.nodes) {
    n.ux = ex * n.x;
    n.uy = ey * n.y;
  }
  NodalStressN(m);
  const double epsI =
      0.4714045226573944 * std::sqrt((ex - ey) * (ex - ey) + ey * ey + ex * ex);
  const Material& mat = m.mat(1);
  const double sigI = (epsI - mat.eps1) * mat.Et + mat.sig1;
  for (const Node& n : m.nodes) {
    EXPECT_NEAR(n.epsX, ex, 1e-12);
    EXPECT_NEAR(n.epsY, ey, 1e-12);
    EXPECT_NEAR(n.epsXY, 0.0, 1e-12);
    EXPECT_NEAR(n.epsI, epsI, 1e-12);
    EXPECT_NEAR(n.sigI, epsI <= mat.eps1 ? mat.E * epsI : sigI, 1e-6);
    const double em = (ex + ey) / 3;
    const double sm = mat.E / (1 - 2 * nu) * em;
    EXPECT_NEAR(n.sigM, sm, 1e-6);
    EXPECT_NEAR(n.sigY, sm + n.Es / (2 * (1 + nu)) * (ey - em), 1e-6);
  }
  // The secant moduli moved from E to the value of the strain: Krit_Gs is their relative change.
  EXPECT_NEAR(m.Krit_Gs, std::abs(m.node(1).Es - mat.E) / m.node(1).Es, 1e-9);
}

// Keeps what the solve routines report.
class RecordingReport final : public SolverReport {
 public:
  struct Solve {
    std::int32_t it;
    double Krit_Gs;
    double Krit_U;
  };
  void Iteration(std::int32_t it, double Krit_Gs, double Krit_U) override {
    solves.push_back(Solve{it, Krit_Gs, Krit_U});
  }
  void ElasticSolveDone() override { ++elastic; }
  std::vector<Solve> solves;
  std::int32_t elastic = 0;
};

bool Settles(double Krit_Gs, double Krit_U) {
  return Krit_Gs < kKritGsStop && Krit_U < kKritUStop;
}

// Solver reports every linear solve in order with the criteria after it, the last one with the
// criteria it leaves in the model; it stops at the first solve that settles or at its limit.
TEST_F(UniformPress, SolverReportsEverySolveWithItsCriteria) {
  RecordingReport report;
  const bool settled = Solver(m, report);
  ASSERT_FALSE(report.solves.empty());
  const auto& solves = report.solves;
  for (std::size_t i = 0; i < solves.size(); ++i) {
    EXPECT_EQ(solves[i].it, static_cast<std::int32_t>(i + 1));
  }
  EXPECT_EQ(solves.front().Krit_Gs, 0.0);  // no stress update before the first solve
  EXPECT_EQ(solves.back().Krit_Gs, m.Krit_Gs);
  EXPECT_EQ(solves.back().Krit_U, m.Krit_U);
  EXPECT_EQ(settled, Settles(m.Krit_Gs, m.Krit_U));
  for (std::size_t i = 0; i + 1 < solves.size(); ++i) {
    EXPECT_FALSE(Settles(solves[i].Krit_Gs, solves[i].Krit_U)) << "solve " << i + 1;
  }
  if (!settled) {
    EXPECT_EQ(solves.size(), static_cast<std::size_t>(m.maxIter + 1));
  }
  EXPECT_EQ(report.elastic, 0);
}

// SolverR makes one elastic solve and reports just that.
TEST_F(UniformPress, SolverRReportsOneElasticSolve) {
  RecordingReport report;
  SolverR(m, report);
  EXPECT_TRUE(report.solves.empty());
  EXPECT_EQ(report.elastic, 1);
}

}  // namespace
}  // namespace kestriva
