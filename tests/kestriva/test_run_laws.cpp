// Whole indentation runs checked against laws that hold whatever the solution does inside:
// stress and length scaling, loads growing with depth, unloading and reloading.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "test_run_support.h"

namespace {

using kestriva_test::InpDat;
using kestriva_test::LogResult;
using kestriva_test::PrintUnit;
using kestriva_test::RunRecord;
using kestriva_test::RunInDir;
using kestriva_test::SmallSpecimen;
using kestriva_test::Stages;

// Load, unload to half depth, reload 0.4 um deeper than the first loading, unload.
const std::vector<double> kCycle{0.0012, -0.0006, 0.001, -0.0012};
constexpr int kSteps = 4;
constexpr int kUnloadFactor = 2;

InpDat CycleInput() {
  InpDat inp = SmallSpecimen();
  return Stages(inp, kSteps, kUnloadFactor, kCycle);
}

// b = factor * a to within 1e-5 of the largest value of its kind in the run (scale), allowing
// for the six digits the log keeps. The scale is the run's peak rather than each value: the
// first solve of a run uses the initial secant modulus of the grid (1 MPa) whatever the
// materials, so the secant iterations of the two runs stop at slightly different points, and
// the small loads near the end of an unloading stage differ by the same absolute amount as the
// large ones.
void ExpectScaled(double b, double a, double factor, double scale, const std::string& what) {
  EXPECT_NEAR(b, factor * a, 1e-5 * factor * scale + PrintUnit(b) + factor * PrintUnit(a))
      << what;
}

// Largest magnitude of column c over the result lines.
double Peak(const std::vector<LogResult>& results, std::size_t c) {
  double peak = 0.0;
  for (const LogResult& r : results) peak = std::max(peak, std::abs(r.v[c]));
  return peak;
}

// The log lines of each stage of the cycle: a loading stage has nStep lines, an unloading stage
// its step lines up to (not including) its closing line, which repeats the end-of-loading line.
struct Stage {
  bool loading = true;
  std::vector<LogResult> steps;
  LogResult before;  // the line before the stage (end of the previous stage)
};

std::vector<Stage> SplitStages(const std::vector<LogResult>& results) {
  std::vector<Stage> stages;
  std::size_t i = 0;
  std::string endOfLoading;
  LogResult previous;
  for (double d : kCycle) {
    Stage stage;
    stage.loading = d >= 0;
    stage.before = previous;
    if (stage.loading) {
      for (int s = 0; s < kSteps && i < results.size(); ++s) stage.steps.push_back(results[i++]);
      if (!stage.steps.empty()) endOfLoading = stage.steps.back().text;
    } else {
      while (i < results.size() && results[i].text != endOfLoading) {
        stage.steps.push_back(results[i++]);
      }
      ++i;  // the closing line
    }
    if (!stage.steps.empty()) previous = stage.steps.back();
    if (!stage.loading && i <= results.size()) previous = results[i - 1];
    stages.push_back(stage);
  }
  EXPECT_EQ(i, results.size()) << "log lines left after the last stage";
  return stages;
}

// The cycle run that the laws compare against, run once per test program.
const RunRecord& Base() {
  static const RunRecord run = RunInDir(CycleInput());
  return run;
}

TEST(RunLaws, CycleRunsAndLogsEveryStep) {
  const RunRecord& run = Base();
  ASSERT_EQ(run.status, 0) << run.output;
  const auto stages = SplitStages(run.results);
  ASSERT_EQ(stages.size(), 4u);
  for (const Stage& s : stages) EXPECT_FALSE(s.steps.empty());
  EXPECT_EQ(stages[0].steps.size(), 4u);
  EXPECT_EQ(stages[2].steps.size(), 4u);
  EXPECT_LE(stages[1].steps.size(), 8u);
  EXPECT_LE(stages[3].steps.size(), 8u);
}

// Runs the changed input and checks every log line against the same line of the base run:
// dH scaled by fdH, P and F by fP, Ssr by fSsr.
void ExpectScaledRun(const InpDat& changed, double fdH, double fP, double fSsr) {
  const RunRecord other = RunInDir(changed);
  const RunRecord& base = Base();
  ASSERT_EQ(other.status, 0);
  ASSERT_EQ(other.results.size(), base.results.size());
  const double peakP = Peak(base.results, 1);
  const double peakSsr = Peak(base.results, 2);
  for (std::size_t i = 0; i < base.results.size(); ++i) {
    const LogResult& a = base.results[i];
    const LogResult& b = other.results[i];
    const std::string line = "line " + std::to_string(i + 1) + ": " + a.text;
    ExpectScaled(b.dH(), a.dH(), fdH, std::abs(a.dH()), "dH " + line);
    ExpectScaled(b.P(), a.P(), fP, peakP, "P " + line);
    ExpectScaled(b.Ssr(), a.Ssr(), fSsr, peakSsr, "Ssr " + line);
    if (a.P() != 0.0) ExpectScaled(b.F(), a.F(), fP / fSsr, std::abs(a.F()), "F " + line);
  }
}

// sig1 and sig2 of both materials doubled at fixed strains: loads and stresses double, depths
// and contact areas stay.
TEST(RunLaws, DoublingEveryStressDoublesEveryLoad) {
  InpDat inp = CycleInput();
  inp.Set(22, "400.0").Set(24, "800.0").Set(28, "8000.0").Set(30, "10000.0");
  ExpectScaledRun(inp, 1.0, 2.0, 2.0);
}

// Sublayer thicknesses, Width and the depth changes doubled: loads and areas quadruple, the
// mean contact stress stays.
TEST(RunLaws, DoublingEveryLengthQuadruplesEveryLoad) {
  std::vector<double> deeper;
  for (double d : kCycle) deeper.push_back(2 * d);
  InpDat inp = SmallSpecimen();
  inp.Set(4, "0.002").Set(5, "0.002").Set(7, "0.02");
  ExpectScaledRun(Stages(inp, kSteps, kUnloadFactor, deeper), 2.0, 4.0, 1.0);
}

TEST(RunLaws, LoadingPressesHarderAndUnloadingLetsGo) {
  const auto stages = SplitStages(Base().results);
  for (std::size_t k = 0; k < stages.size(); ++k) {
    const Stage& s = stages[k];
    if (s.steps.empty()) continue;
    const std::string stage = "stage " + std::to_string(k + 1);
    if (s.loading) {
      double previous = std::abs(s.before.P());
      for (const LogResult& r : s.steps) {
        EXPECT_LT(r.P(), 0.0) << stage << ": " << r.text;
        EXPECT_GT(std::abs(r.P()), previous) << stage << ": " << r.text;
        previous = std::abs(r.P());
      }
    } else {
      const LogResult& last = s.steps.back();
      EXPECT_LT(std::abs(last.P()), std::abs(s.before.P())) << stage << ": " << last.text;
      EXPECT_LT(last.F(), s.before.F()) << stage << ": " << last.text;
    }
  }
  // The reload goes 0.4 um deeper than the first loading and ends above its load.
  ASSERT_FALSE(stages[2].steps.empty());
  EXPECT_NEAR(stages[2].steps.back().dH(), 0.0016, 1e-9);
  EXPECT_GT(std::abs(stages[2].steps.back().P()), std::abs(stages[0].steps.back().P()));
}

// The iteration lines of every Solver call count 1, 2, ... and stop at the first line that
// meets both thresholds (Krit_Gs < 5e-4, Krit_U < 1e-4) or after 31 solves.
TEST(RunLaws, SolverStopsByItsRule) {
  std::istringstream console(Base().output);
  std::vector<std::vector<std::array<double, 3>>> calls;
  for (std::string line; std::getline(console, line);) {
    if (line.rfind("solver>> ", 0) != 0) continue;
    std::array<double, 3> v{};
    ASSERT_EQ(std::sscanf(line.c_str(), "solver>> %lf  Krit_Gs=%lf  Krit_U=%lf", &v[0], &v[1],
                          &v[2]),
              3)
        << line;
    if (v[0] == 1.0) calls.emplace_back();
    ASSERT_FALSE(calls.empty()) << line;
    calls.back().push_back(v);
  }
  ASSERT_FALSE(calls.empty());
  const auto met = [](const std::array<double, 3>& v) { return v[1] < 5e-4 && v[2] < 1e-4; };
  for (const auto& call : calls) {
    ASSERT_LE(call.size(), 31u);
    for (std::size_t i = 0; i < call.size(); ++i) {
      EXPECT_EQ(call[i][0], static_cast<double>(i + 1));
      if (i + 1 < call.size()) {
        EXPECT_FALSE(met(call[i])) << "iteration " << i + 1;
      }
    }
    if (call.size() < 31u) {
      EXPECT_TRUE(met(call.back()));
    }
  }
}

}  // namespace
