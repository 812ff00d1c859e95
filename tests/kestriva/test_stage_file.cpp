// Stage files (--stages FILE): stages that end at a depth, at a load or at lift-off, and the
// refusal of a bad file naming its line.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "kestriva/model/stage_file.h"
#include "test_run_support.h"

namespace {

using kestriva_test::InpDat;
using kestriva_test::LogResult;
using kestriva_test::RunRecord;
using kestriva_test::SmallSpecimen;
using kestriva_test::Stages;
using kestriva_test::TempDir;
using kestriva_test::WriteFile;

// A run of inp in a fresh directory with the stage file of the given text.
RunRecord RunWithStages(const InpDat& inp, const std::string& stages,
                        std::vector<std::string> args = {}) {
  TempDir dir;
  inp.Write(dir / "inp.dat");
  WriteFile(dir / "stages.txt", stages);
  args.insert(args.end(), {"--stages", "stages.txt"});
  const kestriva_test::RunResult result = kestriva_test::RunProgram(dir.path(), args);
  RunRecord run;
  run.status = result.status;
  run.output = result.output;
  if (std::filesystem::exists(dir / "log.txt")) {
    run.logLines = kestriva_test::SplitLines(kestriva_test::ReadFile(dir / "log.txt"));
    run.results = kestriva_test::ParseResults(run.logLines);
  }
  return run;
}

// The small specimen with the cycle of load stages of the stage file below.
InpDat Cycle() {
  InpDat inp = SmallSpecimen();
  Stages(inp, 4, 2, {0.0008, -0.0004, 0.0006, -0.0006});
  return inp;
}

// The result lines without the repeat of the deepest point's line after an unloading.
std::vector<std::string> WithoutDeepestRepeats(const std::vector<LogResult>& results) {
  std::vector<std::string> kept;
  double deepest = 0.0;
  std::string deepestText;
  bool below = false;
  for (const LogResult& r : results) {
    if (below && r.text == deepestText) {
      below = false;
      continue;
    }
    if (r.dH() < deepest) {
      below = true;
    } else {
      deepest = r.dH();
      deepestText = r.text;
    }
    kept.push_back(r.text);
  }
  return kept;
}

std::vector<std::string> Texts(const std::vector<LogResult>& results) {
  std::vector<std::string> texts;
  for (const LogResult& r : results) texts.push_back(r.text);
  return texts;
}

// The same cycle as stage-file depths: the reload of stage 3 makes up the 400 nm given back.
constexpr const char* kCycleStages =
    "# the cycle of inp.dat\n"
    "load 800 nm 4\n"
    "unload 400 nm 8   # at most 8 steps, until lift-off\n"
    "\n"
    "load 1000 nm 4\n"
    "unload 0.4 um 8\n";

struct FormulationCase {
  const char* name;
  std::vector<std::string> args;
};

const FormulationCase kFormulations[] = {
    {"specified", {}},
    {"axisymmetric", {"--formulation", "axisymmetric"}},
};

// Depth stages are the stages of inp.dat: the same result lines, except the line with the
// values of the deepest point that inp.dat writes after each unloading.
TEST(StageFile, DepthStagesAreTheStagesOfInpDat) {
  for (const FormulationCase& f : kFormulations) {
    const RunRecord inp = kestriva_test::RunInDir(Cycle(), f.args);
    const RunRecord staged = RunWithStages(Cycle(), kCycleStages, f.args);
    ASSERT_EQ(inp.status, 0) << inp.output;
    ASSERT_EQ(staged.status, 0) << staged.output;
    const std::vector<std::string> expected = WithoutDeepestRepeats(inp.results);
    ASSERT_GT(expected.size(), 10u);
    ASSERT_LT(expected.size(), inp.results.size());
    const std::vector<std::string> got = Texts(staged.results);
    EXPECT_EQ(got, expected) << f.name;
  }
}

// A loading stage to a load ends its steps at equal shares of the load, the last at the target
// within the tolerance; a depth run to the depth found reaches the same load. (The load of the
// specified formulation is zero until a second node touches: it has no load of 0.5 mN here.)
TEST(StageFile, LoadStageEndsAtItsLoadAndDepthRunAgrees) {
  for (const FormulationCase& f : {kFormulations[1]}) {
    const RunRecord run = RunWithStages(Cycle(), "load 2 mN 4\n", f.args);
    ASSERT_EQ(run.status, 0) << run.output;
    ASSERT_EQ(run.results.size(), 4u) << f.name;
    for (std::size_t k = 0; k < 4; ++k) {
      const double want = 0.5 * static_cast<double>(k + 1);
      EXPECT_NEAR(-run.results[k].P(), want, 1e-4 * want + kestriva_test::PrintUnit(want))
          << f.name << ": " << run.results[k].text;
    }
    const double depthNm = run.results[3].dH() * 1.0e6;
    char stages[64];
    std::snprintf(stages, sizeof stages, "load %.6f nm 1\n", depthNm);
    const RunRecord depth = RunWithStages(Cycle(), stages, f.args);
    ASSERT_EQ(depth.status, 0) << depth.output;
    ASSERT_EQ(depth.results.size(), 1u);
    EXPECT_NEAR(-depth.results[0].P(), 2.0, 2e-3) << f.name << ": " << depth.results[0].text;
  }
}

// With --events the states at the contact events inside the steps are logged too, each marked:
// the steps' own lines stay those of the run without it, and every event lies between the
// steps around it in depth and load, on the way up and on the way down.
TEST(StageFile, ContactEventsAreLoggedBetweenTheSteps) {
  const std::vector<std::string> axi = {"--formulation", "axisymmetric"};
  const std::string stages = "load 800 nm 4\nunload liftoff 3\n";
  const RunRecord plain = RunWithStages(Cycle(), stages, axi);
  std::vector<std::string> withEvents = axi;
  withEvents.push_back("--events");
  const RunRecord run = RunWithStages(Cycle(), stages, withEvents);
  ASSERT_EQ(run.status, 0) << run.output;
  // The result lines in the order of the log, each marked when the marker line follows it.
  std::vector<bool> event(run.results.size(), false);
  std::size_t seen = 0;
  for (std::size_t i = 5; i + 1 < run.logLines.size(); ++i) {
    const std::string& line = run.logLines[i];
    if (line == " # contact event") {
      ASSERT_GT(seen, 0u);
      event[seen - 1] = true;
    } else if (line.rfind(" #", 0) != 0) {
      ++seen;
    }
  }
  ASSERT_EQ(seen, run.results.size());
  std::vector<std::string> steps;
  int events = 0;
  for (std::size_t k = 0; k < run.results.size(); ++k) {
    if (!event[k]) {
      steps.push_back(run.results[k].text);
      continue;
    }
    ++events;
    ASSERT_LT(k + 1, run.results.size());
    const double before = k == 0 ? 0.0 : run.results[k - 1].P();
    const double after = run.results[k + 1].P();
    EXPECT_LE(std::min(before, after), run.results[k].P()) << run.results[k].text;
    EXPECT_GE(std::max(before, after), run.results[k].P()) << run.results[k].text;
  }
  EXPECT_GT(events, 0);
  ASSERT_EQ(steps.size(), plain.results.size());
  for (std::size_t k = 0; k < steps.size(); ++k) EXPECT_EQ(steps[k], plain.results[k].text);
}

// Unloading to lift-off ends at zero load; an unloading to a load ends there.
TEST(StageFile, UnloadingEndsAtLiftoffAndAtALoad) {
  const std::vector<std::string> axi = {"--formulation", "axisymmetric"};
  const RunRecord run =
      RunWithStages(Cycle(), "load 800 nm 4\nunload 0.5 mN 3\nunload liftoff 5\n", axi);
  ASSERT_EQ(run.status, 0) << run.output;
  ASSERT_EQ(run.results.size(), 12u);
  const double peak = -run.results[3].P();
  ASSERT_GT(peak, 1.0);
  EXPECT_NEAR(-run.results[6].P(), 0.5, 1e-4 * 0.5 + kestriva_test::PrintUnit(0.5));
  EXPECT_NEAR(run.results[11].P(), 0.0, 1e-4 * 0.5) << run.results[11].text;
  for (std::size_t i = 4; i < run.results.size(); ++i) {
    EXPECT_LT(run.results[i].dH(), run.results[i - 1].dH()) << run.results[i].text;
  }
}

struct BadLine {
  const char* text;     // the file
  const char* message;  // regular expression of the message after the line number
  int line;
};

class StageFileBad : public testing::TestWithParam<BadLine> {};

// The fatal stop writes to standard output; the death test reads the error stream.
void ParseShowingMessage(const std::string& text) {
  std::fflush(stdout);
  dup2(STDERR_FILENO, STDOUT_FILENO);
  kestriva::ParseStageLines("s.txt", text);
}

TEST_P(StageFileBad, IsRefusedNamingTheLine) {
  const BadLine& c = GetParam();
  const std::string expected =
      "kestriva: stage file \"s.txt\", line " + std::to_string(c.line) + ": " + c.message;
  EXPECT_EXIT(ParseShowingMessage(c.text), testing::ExitedWithCode(EXIT_FAILURE), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StageFileBad,
    testing::Values(BadLine{"press 300 nm 4\n", "\"press\" is not a stage kind", 1},
                    BadLine{"# c\n\nload 300 mm 4\n", "\"mm\" is not a unit", 3},
                    BadLine{"load 300 nm 4\nunload 1,5 mN 4\n", "\"1,5\" is not a number", 2},
                    BadLine{"load 300 nm 0\n", "0 steps, expected 1 .. 10000", 1},
                    BadLine{"load 300 nm 10001\n", "10001 steps", 1},
                    BadLine{"load 300 nm 2.5\n", "\"2.5\" is not a number of steps", 1},
                    BadLine{"load 300 nm\n", "3 words, expected 4", 1},
                    BadLine{"load 300 nm 4 5\n", "5 words, expected 4", 1},
                    BadLine{"load -3 nm 4\n", "depth -3 is not above", 1},
                    BadLine{"load 3 mN 4\nunload -1 mN 4\n", "load -1 is negative", 2},
                    BadLine{"load liftoff 4\n", "a load stage cannot end at lift-off", 1},
                    BadLine{"unload liftoff 4\n", "the first stage must load", 1},
                    BadLine{"load 300 nm 4\nload 3\xff mN 4\n", "the line is not UTF-8 text", 2},
                    BadLine{"load 300 nm 4\nload 3\x01 mN 4\n", "the line is not UTF-8 text", 2}));

// Refusals found in the run name the line of the stage; a bad line stops the run before the
// grid is made, and a missing or empty file too.
TEST(StageFile, RunRefusesNamingTheLine) {
  struct Case {
    const char* stages;
    const char* message;
    bool grid;  // the grid was made before the stop
  };
  const Case cases[] = {
      {"load 800 nm 2\nload 0.01 mN 2\n", "line 2: load 0.01 mN is not above the load", true},
      {"load 800 nm 2\nunload 900 nm 2\n", "line 2: depth 0.0009 mm is not above", true},
      {"load 800 nm 2\nunload 500 mN 2\n", "line 2: load 500 mN is not below", true},
      {"load 800 nm 2\nunload 1 nM 2\n", "line 2: \"nM\" is not a unit", false},
      {"# nothing\n\n", "\"stages.txt\": no stage in the file", false},
      {"load 1e7 mN 2\n", "line 1: the load of 5000000 mN is not reached", true},
  };
  for (const Case& c : cases) {
    const RunRecord run = RunWithStages(Cycle(), c.stages, {"--formulation", "axisymmetric"});
    EXPECT_NE(run.status, 0) << c.stages;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("GenGrid") != std::string::npos, c.grid) << run.output;
  }
  TempDir dir;
  Cycle().Write(dir / "inp.dat");
  const auto missing = kestriva_test::RunProgram(dir.path(), {"--stages", "none.txt"});
  EXPECT_NE(missing.status, 0);
  EXPECT_NE(missing.output.find("kestriva: stage file \"none.txt\": missing"), std::string::npos)
      << missing.output;
  EXPECT_FALSE(std::filesystem::exists(dir / "log.txt"));
}

// The axisymmetric unloading is cut where a contact node stops pressing, so its load at a depth
// does not depend on the steps: 2 and 20 steps agree at the depths they share.
TEST(StageFile, AxisymmetricUnloadingDoesNotDependOnTheSteps) {
  const std::vector<std::string> axi = {"--formulation", "axisymmetric"};
  const RunRecord few = RunWithStages(Cycle(), "load 800 nm 4\nunload 720 nm 2\n", axi);
  const RunRecord many = RunWithStages(Cycle(), "load 800 nm 4\nunload 720 nm 20\n", axi);
  ASSERT_EQ(few.status, 0) << few.output;
  ASSERT_EQ(many.status, 0) << many.output;
  ASSERT_EQ(few.results.size(), 6u);
  ASSERT_EQ(many.results.size(), 24u);
  const double peak = -few.results[3].P();
  for (std::size_t k = 0; k < 2; ++k) {
    const LogResult& a = few.results[4 + k];
    const LogResult& b = many.results[4 + 10 * k + 9];
    EXPECT_NEAR(a.dH(), b.dH(), 1e-9) << a.text;
    EXPECT_NEAR(a.P(), b.P(), 1e-3 * peak) << a.text << " / " << b.text;
  }
}

}  // namespace
