// The contact of the axisymmetric formulation on the deformed surface: material that piles up
// beside the indenter comes into contact, no free node ends inside the indenter, and the
// contact events cut the steps so that the load at a depth does not depend on the steps.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "kestriva/analysis/contact_force.h"
#include "kestriva/analysis/el_data_ini_solver.h"
#include "kestriva/analysis/indenter_shape.h"
#include "kestriva/analysis/loading_step.h"
#include "kestriva/driver/stage_steps.h"
#include "kestriva/model/boundary_codes.h"
#include "kestriva/model/data_ini.h"
#include "kestriva/model/element_data_ini.h"
#include "kestriva/model/gen_grid.h"
#include "kestriva/model/grid_adapt.h"
#include "kestriva/model/grid_position.h"
#include "test_run_support.h"

namespace kestriva {
namespace {

using kestriva_test::InpDat;
using kestriva_test::TempDir;

std::string Num(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.10g", v);
  return text;
}

// A homogeneous specimen 40 um wide and 24 um thick (3 periods of 4 + 4 um; 16 columns, 10 fine
// ones of 0.8 um next to the axis), perfectly plastic (E = 200 GPa, nu = 0.3) with the given
// E / sigma_y, one loading stage.
InpDat PlasticSpecimen(double ratio) {
  InpDat inp;
  inp.Set(4, "0.004").Set(5, "0.004").Set(6, "3").Set(7, "0.04").Set(8, "5").Set(9, "5");
  inp.Set(10, "16").Set(11, "10").Set(12, "0.2").Set(14, "0.0");
  const double sy = 200000.0 / ratio;
  for (int first : {20, 26}) {
    inp.Set(first, "0.3").Set(first + 1, Num(sy / 200000.0)).Set(first + 2, Num(sy));
    inp.Set(first + 3, "1.0").Set(first + 4, Num(sy));
  }
  return kestriva_test::Stages(inp, 1, 1, {0.002});
}

// The model of inp, prepared for its load stages in the axisymmetric formulation.
Model Prepared(const InpDat& inp) {
  TempDir dir;
  inp.Write(dir / "inp.dat");
  Model m;
  m.formulation = Formulation::kAxisymmetric;
  DataIni(m, dir / "inp.dat");
  GenGrid(m);
  GridAdapt(m);
  ELEMENT_DATA_INI(m);
  ELDataIniSolver(m);
  SaveGridPositions(m);
  m.iLoad = 1;
  return m;
}

// Loads the model to `depth` in `steps` equal steps; returns the load after each (mN).
std::vector<double> LoadTo(Model& m, double depth, int steps) {
  std::vector<double> loads;
  const double start = m.dH;
  for (int k = 1; k <= steps; ++k) {
    QuietSolverReport quiet;
    Unsettled unsettled;
    SolveLoadingStep(m, start + k * (depth - start) / steps, quiet, unsettled);
    EXPECT_FALSE(unsettled.any) << "step " << k;
    ContactForce(m);
    SaveStepState(m);
    loads.push_back(-m.P);
  }
  return loads;
}

double Gap(const Model& m, const Node& n) {
  return GapAt(ShapeOf(m), m.yTip, n.x + n.ux, n.y + n.uy);
}

// At E / sigma_y = 500 the surface piles up beside the cone: nodes that rose above the
// original surface come into contact with the face, and no free node of the surface lies inside
// the indenter after any step.
TEST(ContactSurface, PiledUpNodesComeIntoContactAndNoneEndsInside) {
  Model m = Prepared(PlasticSpecimen(500.0));
  int raisedInContact = 0;
  const double depth = 0.002;
  for (int k = 1; k <= 8; ++k) {
    LoadTo(m, k * depth / 8, 1);
    for (const Node& n : m.nodes) {
      if (n.code == kCodeFree) {
        EXPECT_GE(Gap(m, n), -1e-9 * depth) << "step " << k << ", node at x = " << n.x;
      }
      if (n.code == kCodeTop) {
        EXPECT_NEAR(Gap(m, n), 0.0, 1e-6 * depth) << "step " << k << ", node at x = " << n.x;
      }
    }
    for (const Node& n : m.nodes) {
      if (k == 8 && n.code == kCodeTop && n.uy > 0.0) ++raisedInContact;
    }
  }
  EXPECT_GT(raisedInContact, 0);
}

// The load at a depth does not depend on the steps that reach it: 3 and 30 steps agree within
// 0.5 % at the depths they share.
TEST(ContactSurface, LoadAtADepthDoesNotDependOnTheSteps) {
  for (double ratio : {100.0, 500.0}) {
    Model coarse = Prepared(PlasticSpecimen(ratio));
    Model fine = Prepared(PlasticSpecimen(ratio));
    const std::vector<double> few = LoadTo(coarse, 0.002, 3);
    const std::vector<double> many = LoadTo(fine, 0.002, 30);
    for (int k = 0; k < 3; ++k) {
      const double a = few[static_cast<std::size_t>(k)];
      const double b = many[static_cast<std::size_t>(10 * k + 9)];
      EXPECT_NEAR(a / b, 1.0, 0.005) << "E/sigma_y " << ratio << ", depth " << k + 1 << "/3";
    }
  }
}

// Coulomb friction: every contact node's tangential force stays within mu times its normal
// push, and the load at a depth grows with mu.
TEST(ContactSurface, FrictionBoundsTheTangentialForceAndRaisesTheLoad) {
  double previous = 0.0;
  for (double mu : {0.0, 0.1, 0.3}) {
    Model m = Prepared(PlasticSpecimen(100.0));
    m.friction = mu;
    const double load = LoadTo(m, 0.002, 4).back();
    int slipping = 0;
    for (const Node& n : m.nodes) {
      if (!n.face.on) continue;
      const double push = n.face.nx * n.rX + n.face.ny * n.rY;
      const double tangential = -n.face.ny * n.rX + n.face.nx * n.rY;
      ASSERT_LT(push, 0.0) << "node at x = " << n.x;
      EXPECT_LE(std::abs(tangential), (mu * 1.002 + 1e-5) * -push)
          << "mu " << mu << ", node at x = " << n.x;
      if (mu > 0.0 && !n.face.stuck) ++slipping;
    }
    if (mu > 0.0) {
      EXPECT_GT(slipping, 0) << "mu " << mu;
    }
    EXPECT_GT(load, previous * 1.02) << "mu " << mu;
    previous = load;
  }
}

// "--friction 0" is the frictionless run, byte for byte in every result file.
TEST(ContactSurface, ZeroFrictionIsTheFrictionlessRun) {
  InpDat inp = PlasticSpecimen(100.0);
  kestriva_test::Stages(inp, 3, 1, {0.002, -0.001});
  std::vector<std::string> texts[2];
  const std::vector<std::string> args[2] = {{"--formulation", "axisymmetric"},
                                            {"--formulation", "axisymmetric", "--friction", "0"}};
  for (int i = 0; i < 2; ++i) {
    TempDir dir;
    inp.Write(dir / "inp.dat");
    const auto run = kestriva_test::RunProgram(dir.path(), args[i]);
    ASSERT_EQ(run.status, 0) << run.output;
    for (const char* name : {"log.txt", "gr2d.txt", "visual_1.tmp", "visual_2.tmp"}) {
      texts[i].push_back(kestriva_test::ReadFile(dir / name));
    }
  }
  EXPECT_EQ(texts[0], texts[1]);
  EXPECT_GT(texts[0][2].size(), 1000u);
}

}  // namespace
}  // namespace kestriva
