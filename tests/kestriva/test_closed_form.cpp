// The axisymmetric formulation against closed-form solutions of a homogeneous elastic
// half-space, its scaling law, and the identity of the default run under the new options.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "test_run_support.h"

namespace {

namespace fs = std::filesystem;
using kestriva_test::InpDat;
using kestriva_test::LogResult;
using kestriva_test::ReadFile;
using kestriva_test::RunInDir;
using kestriva_test::RunRecord;
using kestriva_test::SmallSpecimen;
using kestriva_test::Stages;
using kestriva_test::TempDir;

constexpr double kPi = 3.141592653589793;
constexpr double kE = 200000.0;  // MPa
constexpr double kNu = 0.3;
constexpr double kAlphaDeg = 70.3;

std::string Num(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.10g", v);
  return text;
}

// A homogeneous specimen 1 mm wide and 1 mm deep (10 periods of 0.05 + 0.05 mm, the top two
// with 8 rows per sublayer; 51 columns, 31 of them in the fifth next to the axis, drawn
// towards the axis by adaptK = -0.4: 2.1 um next to the axis), both materials the same elastic
// one (E = 200 GPa, nu = 0.3, yield far above any stress of the test), one loading stage of
// one step to depth h.
InpDat HalfSpace(double h) {
  InpDat inp;
  inp.Set(4, "0.05").Set(5, "0.05").Set(6, "10").Set(7, "1.0").Set(8, "9").Set(9, "9");
  inp.Set(10, "51").Set(11, "31").Set(12, "0.2").Set(14, "-0.4").Set(16, Num(kAlphaDeg));
  for (int first : {20, 26}) {
    inp.Set(first, Num(kNu)).Set(first + 1, "0.5").Set(first + 2, "100000.0");
    inp.Set(first + 3, "1.0").Set(first + 4, "200000.0");
  }
  return Stages(inp, 1, 1, {h});
}

const std::vector<std::string> kAxisymmetric = {"--formulation", "axisymmetric"};

double ReducedModulus() { return kE / (1.0 - kNu * kNu); }

// Radial displacement correction of the elastic cone (Hay, Bolshakov and Pharr 1999, J. Mater.
// Res. 14, 2296): the surface under the cone moves towards the axis, and a contact that holds
// the displaced surface on the face (as the axisymmetric formulation's does) carries
// gamma = pi (pi/4 + 0.1548 k) / (pi/2 - 0.8312 k)^2 times Sneddon's load, with
// k = cot(alpha) (1 - 2 nu) / (4 (1 - nu)); 1.067 for 70.3 degrees and nu = 0.3.
double HayCorrection(double alphaDeg, double nu) {
  const double k = (1.0 - 2.0 * nu) / (4.0 * (1.0 - nu)) / std::tan(alphaDeg * kPi / 180.0);
  const double d = kPi / 2.0 - 0.8312 * k;
  return kPi * (kPi / 4.0 + 0.1548 * k) / (d * d);
}

// Elastic cone: P = gamma (2/pi) E* tan(alpha) h^2 (Sneddon's load with the correction above),
// contact radius a = (2/pi) h tan(alpha). At h = 0.02 mm the contact radius (36 um) spans more
// than 20 nodes.
TEST(ClosedForm, ElasticCone) {
  const double h = 0.02;
  const RunRecord run = RunInDir(HalfSpace(h), kAxisymmetric);
  ASSERT_EQ(run.status, 0) << run.output;
  ASSERT_EQ(run.results.size(), 1u);
  const LogResult& r = run.results[0];
  const double tanA = std::tan(kAlphaDeg * kPi / 180.0);
  const double P = -r.P() / 1000.0;  // N
  const double closedP =
      HayCorrection(kAlphaDeg, kNu) * 2.0 / kPi * ReducedModulus() * tanA * h * h;
  const double a = std::sqrt(r.F() / kPi);
  const double closedA = 2.0 / kPi * h * tanA;
  EXPECT_NEAR(P / closedP, 1.0, 0.03) << r.text;
  EXPECT_NEAR(a / closedA, 1.0, 0.05) << r.text;
}

// Elastic sphere (tip radius R = 2 mm, depth 0.5 um: contact radius 32 um, inside the
// spherical cap that ends at R cos(alpha) = 0.67 mm): P = (4/3) E* sqrt(R) h^(3/2). The radial
// displacement correction of the sphere grows with a / R and is below 0.5 % at a / R = 0.016.
TEST(ClosedForm, ElasticSphere) {
  const double h = 0.0005;
  const double R = 2.0;
  std::vector<std::string> args = kAxisymmetric;
  args.insert(args.end(), {"--tip-radius", Num(R)});
  const RunRecord run = RunInDir(HalfSpace(h), args);
  ASSERT_EQ(run.status, 0) << run.output;
  ASSERT_EQ(run.results.size(), 1u);
  const LogResult& r = run.results[0];
  const double P = -r.P() / 1000.0;
  const double closedP = 4.0 / 3.0 * ReducedModulus() * std::sqrt(R) * std::pow(h, 1.5);
  EXPECT_NEAR(P / closedP, 1.0, 0.03) << r.text;
  EXPECT_NEAR(std::sqrt(r.F() / kPi) / std::sqrt(R * h), 1.0, 0.05) << r.text;
}

// A load, unload, reload, unload cycle of the small two-material specimen.
InpDat Cycle(double lengthFactor, double stressFactor) {
  InpDat inp = SmallSpecimen();
  inp.Set(4, Num(0.001 * lengthFactor)).Set(5, Num(0.001 * lengthFactor));
  inp.Set(7, Num(0.01 * lengthFactor));
  inp.Set(22, Num(200.0 * stressFactor)).Set(24, Num(400.0 * stressFactor));
  inp.Set(28, Num(4000.0 * stressFactor)).Set(30, Num(5000.0 * stressFactor));
  std::vector<double> stages;
  for (double d : {0.0008, -0.0004, 0.0006, -0.0006}) stages.push_back(d * lengthFactor);
  return Stages(inp, 4, 2, stages);
}

void ExpectScaling(const std::vector<std::string>& args);

// Lengths doubled and stresses (moduli) tripled together: depths double, loads grow by
// 2^2 * 3, stresses triple and contact areas quadruple, line by line.
// Under incremental plasticity too: its plastic increments end at depths that scale with the
// grid.
TEST(ClosedForm, ScalingLawOfTheAxisymmetricFormulation) {
  std::vector<std::string> incremental = kAxisymmetric;
  incremental.insert(incremental.end(), {"--plasticity", "incremental"});
  for (const std::vector<std::string>& args : {kAxisymmetric, incremental}) {
    SCOPED_TRACE(args.back());
    ExpectScaling(args);
  }
}

void ExpectScaling(const std::vector<std::string>& args) {
  const RunRecord base = RunInDir(Cycle(1.0, 1.0), args);
  const RunRecord scaled = RunInDir(Cycle(2.0, 3.0), args);
  ASSERT_EQ(base.status, 0) << base.output;
  ASSERT_EQ(scaled.status, 0) << scaled.output;
  ASSERT_EQ(base.results.size(), scaled.results.size());
  ASSERT_GT(base.results.size(), 8u);
  double peakP = 0.0;
  for (const LogResult& r : base.results) peakP = std::max(peakP, std::abs(r.P()));
  ASSERT_GT(peakP, 0.0);
  for (std::size_t i = 0; i < base.results.size(); ++i) {
    const LogResult& a = base.results[i];
    const LogResult& b = scaled.results[i];
    EXPECT_NEAR(b.dH(), 2.0 * a.dH(), 1e-5 * std::abs(a.dH()) + 1e-12) << a.text;
    EXPECT_NEAR(b.P(), 12.0 * a.P(), 1e-4 * 12.0 * peakP) << a.text;
    EXPECT_NEAR(b.F(), 4.0 * a.F(), 1e-4 * 4.0 * std::abs(a.F())) << a.text;
  }
}

// A homogeneous elastic-perfectly plastic half-space (the grid of HalfSpace), E = 200 GPa,
// yield stress 400 MPa (E / sigma_y = 500), pressed by a sphere of radius 0.2 mm to 5 um in
// `steps` steps: a / R = 0.23 and E* a / (sigma_y R) = 128, deep in the fully plastic regime
// of spherical indentation, where the strains stay small.
InpDat PlasticSphere(int steps) {
  InpDat inp = HalfSpace(0.005);
  for (int first : {20, 26}) {
    inp.Set(first + 1, "0.002").Set(first + 2, "400.0").Set(first + 3, "1.0");
    inp.Set(first + 4, "400.0");
  }
  return Stages(inp, steps, 1, {0.005});
}

// Incremental plasticity: the mean pressure of a fully plastic spherical indentation is
// Tabor's hardness, about 2.8 sigma_y (Tabor 1951; Johnson 1985, Contact Mechanics, 6.2);
// the contact radius on this grid is known to half a node spacing (7 % of a), hence the band.
TEST(ClosedForm, IncrementalPlasticitySphereCarriesTaborsHardness) {
  std::vector<std::string> args = kAxisymmetric;
  args.insert(args.end(), {"--plasticity", "incremental", "--tip-radius", "0.2"});
  const RunRecord run = RunInDir(PlasticSphere(2), args);
  ASSERT_EQ(run.status, 0) << run.output;
  ASSERT_EQ(run.results.size(), 2u);
  const LogResult& r = run.results.back();
  EXPECT_NEAR(r.dH(), 0.005, 1e-9);
  EXPECT_FALSE(r.unsettled) << r.text;
  const double pm = -r.Ssr() / 400.0;
  EXPECT_GT(pm, 2.4) << r.text;
  EXPECT_LT(pm, 3.1) << r.text;
}

// The load at a depth does not depend on the steps that reach it: the plastic increments end
// at contact events and at a fixed lattice of depths, not at the ends of the steps (loading of
// the small two-material specimen in 3 and in 6 steps, compared at the 3-step depths).
TEST(ClosedForm, IncrementalPlasticityLoadDoesNotDependOnTheSteps) {
  std::vector<std::string> args = kAxisymmetric;
  args.insert(args.end(), {"--plasticity", "incremental"});
  InpDat coarse = SmallSpecimen();
  InpDat fine = SmallSpecimen();
  const RunRecord three = RunInDir(Stages(coarse, 3, 1, {0.0008}), args);
  const RunRecord six = RunInDir(Stages(fine, 6, 1, {0.0008}), args);
  ASSERT_EQ(three.status, 0) << three.output;
  ASSERT_EQ(six.status, 0) << six.output;
  ASSERT_EQ(three.results.size(), 3u);
  ASSERT_EQ(six.results.size(), 6u);
  for (std::size_t i = 0; i < 3; ++i) {
    const LogResult& a = three.results[i];
    const LogResult& b = six.results[2 * i + 1];
    ASSERT_NEAR(a.dH(), b.dH(), 1e-12);
    EXPECT_NEAR(a.P() / b.P(), 1.0, 0.005) << a.text << " | " << b.text;
  }
}

// Nothing yields: incremental plasticity is the elastic solution of deformation theory.
TEST(ClosedForm, IncrementalPlasticityLeavesTheElasticSolutionAlone) {
  std::vector<std::string> args = kAxisymmetric;
  args.insert(args.end(), {"--plasticity", "incremental"});
  const RunRecord secant = RunInDir(HalfSpace(0.02), kAxisymmetric);
  const RunRecord incremental = RunInDir(HalfSpace(0.02), args);
  ASSERT_EQ(incremental.status, 0) << incremental.output;
  ASSERT_EQ(incremental.results.size(), 1u);
  ASSERT_EQ(secant.results.size(), 1u);
  EXPECT_NEAR(incremental.results[0].P() / secant.results[0].P(), 1.0, 1e-6);
  EXPECT_EQ(incremental.results[0].F(), secant.results[0].F());
  EXPECT_EQ(incremental.logLines[5], " # formulation axisymmetric, tip radius 0 mm, plasticity "
                                     "incremental");
}

// Every file of a run in dir, by name; the run lock (it holds the process number) is no
// result of the run.
std::vector<std::pair<std::string, std::string>> Files(const fs::path& dir) {
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().filename() == ".kestriva.lock") continue;
    files.emplace_back(entry.path().filename().string(), ReadFile(entry.path()));
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Runs inp with each of the argument lists and expects every file of each run to be, byte
// for byte, that of the first.
void ExpectTheSameFiles(const InpDat& inp, const std::vector<std::vector<std::string>>& argLists) {
  std::vector<std::vector<std::pair<std::string, std::string>>> runs;
  for (const std::vector<std::string>& args : argLists) {
    TempDir dir;
    inp.Write(dir / "inp.dat");
    const auto result = kestriva_test::RunProgram(dir.path(), args);
    ASSERT_EQ(result.status, 0) << result.output;
    runs.push_back(Files(dir.path()));
  }
  ASSERT_GT(runs[0].size(), 4u);
  for (std::size_t i = 1; i < runs.size(); ++i) EXPECT_EQ(runs[i], runs[0]) << i;
}

// "--tip-radius 0" and "--formulation specified" are the run without options, byte for byte in
// every file.
TEST(ClosedForm, DefaultOptionsLeaveEveryFileAsItWas) {
  ExpectTheSameFiles(Cycle(1.0, 1.0),
                     {{}, {"--tip-radius", "0"}, {"--formulation", "specified", "--tip-radius=0.0"}});
}

// "--plasticity deformation" is the axisymmetric run without the option, byte for byte.
TEST(ClosedForm, DeformationPlasticityIsTheAxisymmetricDefault) {
  std::vector<std::string> named = kAxisymmetric;
  named.insert(named.end(), {"--plasticity", "deformation"});
  ExpectTheSameFiles(Cycle(1.0, 1.0), {kAxisymmetric, named});
}

// A run with options names them in a marker line under the header of log.txt, which the
// readers of the result lines skip; the result files keep their layout.
TEST(ClosedForm, LogNamesTheOptionsInAMarkerLine) {
  const RunRecord run =
      RunInDir(Cycle(1.0, 1.0), {"--formulation", "axisymmetric", "--tip-radius", "0.0005"});
  ASSERT_EQ(run.status, 0) << run.output;
  ASSERT_GT(run.logLines.size(), 6u);
  EXPECT_EQ(run.logLines[5], " # formulation axisymmetric, tip radius 0.0005 mm");
  ASSERT_FALSE(run.results.empty());
  for (const LogResult& r : run.results) EXPECT_FALSE(r.unsettled) << r.text;
  EXPECT_EQ(run.visualNames.size(), 4u);
}

}  // namespace
