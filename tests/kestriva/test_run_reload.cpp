// Load, unload, reload deeper and unload again: the reloading branch rises with the depth, every
// secant iteration settles, and the branch rejoins the curve of one monotonic loading to the same
// depth; stages before the reload keep the rows of the program before the reloading law was
// mended; the reload does not depend on the rounding of the frontal solve; and a step that does
// not settle is reported on the console, in "log.txt" and in curve.csv.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "common/fixed_format.h"
#include "common/one_based.h"
#include "kestriva/analysis/el_data_ini_solver.h"
#include "kestriva/driver/load_stages.h"
#include "kestriva/driver/run_files.h"
#include "kestriva/model/data_ini.h"
#include "kestriva/model/element_data_ini.h"
#include "kestriva/model/gen_grid.h"
#include "kestriva/model/grid_adapt.h"
#include "kestriva/model/write_gr2d.h"
#include "test_run_support.h"

namespace {

using kestriva::Model;
using kestriva_test::InpDat;
using kestriva_test::LogResult;
using kestriva_test::ReadFile;
using kestriva_test::RunInDir;
using kestriva_test::RunRecord;
using kestriva_test::SplitLines;
using kestriva_test::Stages;
using kestriva_test::TempDir;

constexpr int kSteps = 5;
constexpr int kUnloadFactor = 4;

// nu, eps1, sig1, eps2, sig2 of a bilinear material.
using Law = std::array<const char*, 5>;
const Law kAluminium{"0.33", "0.004", "280.0", "0.1", "400.0"};
const Law kCopper{"0.34", "0.0025", "300.0", "0.1", "450.0"};
const Law kChromiumNitride{"0.25", "0.01", "4000.0", "0.1", "5000.0"};

// A specimen of nPeriod periods of two sublayers of thickness h on a grid of 30 columns (14 fine
// ones over a fifth of the width, drawn towards the axis), 5 nodes across a fine sublayer, under
// the cone of 70.3 degrees.
InpDat Specimen(const char* h, const char* nPeriod, const char* width, const Law& lower,
                const Law& upper) {
  InpDat inp;
  inp.Set(4, h).Set(5, h).Set(6, nPeriod).Set(7, width).Set(8, "5").Set(9, "5").Set(10, "30");
  inp.Set(11, "14").Set(12, "0.2").Set(14, "-0.2").Set(16, "70.3");
  for (std::size_t k = 0; k < 5; ++k) {
    inp.Set(20 + k, lower[k]);
    inp.Set(26 + k, upper[k]);
  }
  return inp;
}

InpDat ShippedExample() {
  InpDat inp;
  inp.lines =
      SplitLines(ReadFile(std::string(KESTRIVA_SOURCE_DIR) + "/examples/indentation/inp.dat"));
  return inp;
}

// A cycle load d1, unload u, reload r, unload, and its monotonic counterpart: one loading stage
// d1 and one of d1 + u + r - d1 more, whose steps reach the depths of the reloading steps (a
// reload starts from the depth of the first loading and also makes up the unloading).
struct ReloadCase {
  std::string name;
  InpDat specimen;
  double d1, u, r;
  std::string fixture;  // rows of the stages before the reload, as the program wrote them before
                        // the reloading law was mended

  InpDat Cycle() const {
    InpDat inp = specimen;
    return Stages(inp, kSteps, kUnloadFactor, {d1, u, r, -(d1 + u + r)});
  }
  InpDat Deep() const {
    InpDat inp = specimen;
    return Stages(inp, kSteps, kUnloadFactor, {d1, u + r});
  }
};

std::vector<ReloadCase> Cases() {
  return {
      {"homogeneous", Specimen("0.002", "5", "0.04", kAluminium, kAluminium), 0.002, -0.001, 0.002,
       "reload_homogeneous_before.txt"},
      {"multilayer", Specimen("0.001", "8", "0.04", kCopper, kChromiumNitride), 0.003, -0.0015,
       0.003, "reload_multilayer_before.txt"},
      {"shipped_example", ShippedExample(), 0.0003, -0.00015, 0.0003,
       "reload_shipped_example_before.txt"},
  };
}

// Number of solves of every Solver call, from its iteration lines, and whether its last line
// met both thresholds.
struct SolverCall {
  int solves = 0;
  bool settled = false;
};

// The Solver calls of each load stage, from the console.
std::vector<std::vector<SolverCall>> SolverCalls(const std::string& console) {
  std::vector<std::vector<SolverCall>> stages;
  for (const std::string& line : SplitLines(console)) {
    if (line.rfind(" Load ", 0) == 0) stages.emplace_back();
    double it = 0, gs = 0, u = 0;
    if (std::sscanf(line.c_str(), "solver>> %lf  Krit_Gs=%lf  Krit_U=%lf", &it, &gs, &u) != 3) {
      continue;
    }
    if (stages.empty()) continue;
    if (it == 1.0) stages.back().emplace_back();
    stages.back().back() = SolverCall{static_cast<int>(it), gs < 5e-4 && u < 1e-4};
  }
  return stages;
}

// The result rows of the stages before the reload: kSteps loading rows, the unloading rows and
// the closing line of the unloading stage, which repeats the last loading row.
std::size_t RowsBeforeReload(const std::vector<LogResult>& rows) {
  const std::string& peak = rows.at(kSteps - 1).text;
  for (std::size_t i = kSteps + 1; i < rows.size(); ++i) {
    if (rows[i].text == peak) return i + 1;
  }
  ADD_FAILURE() << "no closing line of the first unloading stage";
  return rows.size();
}

std::vector<std::string> FixtureLines(const std::string& name) {
  return SplitLines(ReadFile(std::string(KESTRIVA_SOURCE_DIR) + "/tests/kestriva/data/" + name));
}

class ReloadRun : public testing::TestWithParam<ReloadCase> {};

TEST_P(ReloadRun, ReloadRisesSettlesAndRejoinsTheMonotonicLoading) {
  const ReloadCase& c = GetParam();
  const RunRecord cycle = RunInDir(c.Cycle());
  const RunRecord deep = RunInDir(c.Deep());
  ASSERT_EQ(cycle.status, 0) << cycle.output;
  ASSERT_EQ(deep.status, 0) << deep.output;

  // Every secant iteration of the run settles within its limit.
  const auto calls = SolverCalls(cycle.output);
  ASSERT_EQ(calls.size(), 4u);
  for (std::size_t s = 0; s < calls.size(); ++s) {
    for (const SolverCall& call : calls[s]) {
      EXPECT_TRUE(call.settled) << "stage " << s + 1 << ": a Solver call of " << call.solves
                                << " solves did not settle";
      EXPECT_LE(call.solves, 31);
    }
  }
  EXPECT_EQ(cycle.output.find("NOT SETTLED"), std::string::npos);
  EXPECT_EQ(cycle.output.find("unsettled steps"), std::string::npos);
  for (const std::string& line : cycle.logLines) EXPECT_EQ(line.find('#'), std::string::npos);

  // The loading and the first unloading give the rows they gave before.
  const std::size_t before = RowsBeforeReload(cycle.results);
  const std::vector<std::string> fixture = FixtureLines(c.fixture);
  ASSERT_EQ(before, fixture.size());
  for (std::size_t i = 0; i < before; ++i) {
    EXPECT_EQ(cycle.results[i].text, fixture[i]) << "row " << i + 1;
  }

  // The reloading rows: the load rises from the end of the first loading with every step and
  // meets the monotonic loading at the same depth within 2 %.
  ASSERT_GE(cycle.results.size(), before + kSteps);
  ASSERT_EQ(deep.results.size(), 2u * kSteps);
  double previous = std::abs(cycle.results[kSteps - 1].P());
  for (int k = 0; k < kSteps; ++k) {
    const LogResult& reload = cycle.results[before + static_cast<std::size_t>(k)];
    const LogResult& monotonic = deep.results[static_cast<std::size_t>(kSteps + k)];
    const std::string row = "reloading step " + std::to_string(k + 1) + ": " + reload.text;
    EXPECT_GT(std::abs(reload.P()), previous) << row;
    previous = std::abs(reload.P());
    EXPECT_EQ(reload.dH(), monotonic.dH()) << row;
    EXPECT_NEAR(reload.P(), monotonic.P(), 0.02 * std::abs(monotonic.P()))
        << row << "\nmonotonic loading: " << monotonic.text;
  }
}

INSTANTIATE_TEST_SUITE_P(Cycles, ReloadRun, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<ReloadCase>& info) {
                           return info.param.name;
                         });

// ---------------------------------------------------------------------------------------------
// Runs inside the test process, with the model adjusted after the solver data are set up.

struct HereRun {
  std::string console;
  std::vector<std::string> logLines;
  std::vector<LogResult> results;
};

// Prepares the model from the run description as the program does, applies `adjust`, and runs
// the load stages in `dir` (the result files go to the working directory).
HereRun RunHere(const TempDir& dir, const InpDat& inp, const std::function<void(Model&)>& adjust) {
  inp.Write(dir / "inp.dat");
  const kestriva_test::fs::path previous = kestriva_test::fs::current_path();
  kestriva_test::fs::current_path(dir.path());
  std::ostringstream console;
  std::streambuf* const out = std::cout.rdbuf(console.rdbuf());
  {
    Model model;
    kestriva::DataIni(model);
    kestriva::GenGrid(model);
    kestriva::GridAdapt(model);
    kestriva::RunFiles files;
    files.SetGrid(kestriva::Gr2dText(model));
    kestriva::ELEMENT_DATA_INI(model);
    kestriva::ELDataIniSolver(model);
    adjust(model);
    kestriva::RunLoadStages(model, files);
    files.Log().Close();
  }
  std::cout.rdbuf(out);
  kestriva_test::fs::current_path(previous);
  HereRun run;
  run.console = console.str();
  run.logLines = SplitLines(ReadFile(dir / "log.txt"));
  run.results = kestriva_test::ParseResults(run.logLines);
  return run;
}

// The same elements assembled and averaged in the reverse order: an equally valid order of the
// frontal elimination whose single-precision front rounds differently.
void ReverseElementOrder(Model& m) {
  std::reverse(m.elems.begin(), m.elems.end());
  const common::MatrixView<std::int32_t> elnod(m.elnod, kestriva::kNen);
  for (std::int32_t e = 1; e <= m.ne; ++e) {
    for (std::int32_t s = 1; s <= kestriva::kNen; ++s) elnod(s, e) = m.elem(e).corner(s);
  }
}

TEST(ReloadRounding, ReloadRowsDoNotDependOnTheEliminationOrder) {
  const ReloadCase c = Cases()[0];
  TempDir first, second;
  const HereRun plain = RunHere(first, c.Cycle(), [](Model&) {});
  const HereRun reversed = RunHere(second, c.Cycle(), ReverseElementOrder);
  ASSERT_EQ(plain.results.size(), reversed.results.size());
  const std::size_t before = RowsBeforeReload(plain.results);
  ASSERT_GE(plain.results.size(), before + kSteps);
  bool rounded = false;  // the two orders do round differently somewhere in the run
  for (std::size_t i = 0; i < plain.results.size(); ++i) {
    rounded = rounded || plain.results[i].text != reversed.results[i].text;
    if (i < before || i >= before + kSteps) continue;
    const LogResult& a = plain.results[i];
    const LogResult& b = reversed.results[i];
    for (std::size_t v = 1; v < 4; ++v) {
      EXPECT_NEAR(b.v[v], a.v[v], 1e-3 * std::abs(a.v[v]))
          << "column " << v + 1 << ", row " << i + 1 << ": " << a.text << "\n"
          << b.text;
    }
  }
  EXPECT_TRUE(rounded) << "the reversed order gave the same digits everywhere: no test of rounding";
}

// ---------------------------------------------------------------------------------------------
// A step that does not settle: an iteration limit of 1 (two solves per Solver call).

TEST(UnsettledStep, IsReportedOnTheConsoleInTheLogAndInTheCurve) {
  InpDat inp = kestriva_test::SmallSpecimen();
  Stages(inp, 2, 2, {0.0008, -0.0004});
  TempDir dir;
  const HereRun run = RunHere(dir, inp, [](Model& m) { m.maxIter = 1; });

  // Console: the message of each loading step names both criteria against their thresholds
  // (read back and written again in E12.5, the line must come out the same), one of them not
  // met; the run ends with the count. The log has the same criteria in a marker line after the
  // step's row.
  const auto console = SplitLines(run.console);
  const std::vector<std::string>& log = run.logLines;
  ASSERT_GE(log.size(), 11u);
  std::vector<std::string> messages;
  for (const std::string& line : console) {
    if (line.find("NOT SETTLED") != std::string::npos) messages.push_back(line);
  }
  ASSERT_EQ(messages.size(), 2u) << run.console;
  for (int step = 1; step <= 2; ++step) {
    const std::string& line = messages[static_cast<std::size_t>(step - 1)];
    double gs = -1, u = -1;
    ASSERT_EQ(std::sscanf(line.c_str(), "%*[^=]=%lf%*[^=]=%lf", &gs, &u), 2) << line;
    EXPECT_TRUE(gs >= 5e-4 || u >= 1e-4) << line;
    const std::string gsText = common::formatE(gs, 12, 5);
    const std::string uText = common::formatE(u, 12, 5);
    EXPECT_EQ(line, " Solver ...... NOT SETTLED 1 / 2 " + std::to_string(step) +
                        ": 2 solves, Krit_Gs=" + gsText + " (threshold 0.5E-03)  Krit_U=" + uText +
                        " (threshold 0.1E-03)");
    const std::string& marker = log[static_cast<std::size_t>(4 + 2 * step)];
    EXPECT_EQ(marker, " # unsettled step: Krit_Gs=" + gsText + "  Krit_U=" + uText);
  }
  EXPECT_EQ(run.console.find("Solver ...... OK"), std::string::npos);
  EXPECT_EQ(console.back(), " unsettled steps = 2 (marked with # in log.txt)");

  // Log: the rows keep their 84 characters and the readers of the rows skip the markers.
  for (std::size_t i : {5u, 7u, 9u}) EXPECT_EQ(log[i].size(), 84u) << log[i];
  ASSERT_GE(run.results.size(), 4u);
  EXPECT_EQ(run.results[0].text, log[5]);
  EXPECT_EQ(run.results[1].text, log[7]);
  EXPECT_TRUE(run.results[0].unsettled);
  EXPECT_TRUE(run.results[1].unsettled);
  EXPECT_FALSE(run.results[2].unsettled);

  // The post-processing marks the two loading rows (and the closing line of the unloading,
  // which repeats the second) in curve.csv.
  const std::string command = "cd '" + std::string(KESTRIVA_SOURCE_DIR) +
                              "' && /usr/bin/python3 -m post indentation '" + dir.path().string() +
                              "' > '" + (dir / "post.txt").string() + "' 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << ReadFile(dir / "post.txt");
  const auto csv = SplitLines(ReadFile(dir / "curve.csv"));
  ASSERT_EQ(csv.size(), run.results.size() + 1);
  ASSERT_NE(csv[0].find(",unsettled"), std::string::npos) << csv[0];
  for (std::size_t i = 1; i < csv.size(); ++i) {
    std::string row = csv[i];
    if (!row.empty() && row.back() == '\r') row.pop_back();
    const bool closing = row.find(",end of unloading,") != std::string::npos;
    const bool marked = i <= 2 || closing;
    EXPECT_EQ(row.substr(row.size() - 2), marked ? ",1" : ",0") << row;
  }
  EXPECT_NE(ReadFile(dir / "post.txt").find("did not settle"), std::string::npos);
}

}  // namespace
