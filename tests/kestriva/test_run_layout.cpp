// Layout of the run log and the result files of a whole run, and the step-count edge cases of
// the load-stage loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "test_run_support.h"

namespace {

namespace fs = std::filesystem;
using kestriva_test::InpDat;
using kestriva_test::ReadFile;
using kestriva_test::SmallSpecimen;
using kestriva_test::SplitLines;
using kestriva_test::Stages;
using kestriva_test::TempDir;

constexpr int kNodes = 140;     // 10 columns of 14 nodes
constexpr int kElements = 117;  // 9 x 13

const std::regex kResultLine("( ( |-)0\\.[0-9]{6}E[+-][0-9]{2}){6}");
// E12.6: a non-negative value as 0.dddddd, a negative one as -.dddddd.
const std::string kE126 = "(0\\.[0-9]{6}|-\\.[0-9]{6})E[+-][0-9]{2}";
const std::regex kNodeLine("( " + kE126 + "){17}");
const std::regex kPointLine("( " + kE126 + "){9}");

// Runs the small specimen with the given stage table in dir.
kestriva_test::RunResult RunStages(const TempDir& dir, int nStep, int kUnload,
                                   const std::vector<double>& dLoad) {
  InpDat inp = SmallSpecimen();
  Stages(inp, nStep, kUnload, dLoad).Write(dir / "inp.dat");
  return kestriva_test::RunProgram(dir.path());
}

TEST(RunLayout, LogAndResultFilesOfALoadUnloadRun) {
  TempDir dir;
  const auto run = RunStages(dir, 3, 2, {0.0009, -0.0009});
  ASSERT_EQ(run.status, 0) << run.output;

  const auto log = SplitLines(ReadFile(dir / "log.txt"));
  ASSERT_GT(log.size(), 6u + 3u + 2u);
  for (std::size_t i = 5; i + 1 < log.size(); ++i) {
    EXPECT_EQ(log[i].size(), 84u) << log[i];
    EXPECT_TRUE(std::regex_match(log[i], kResultLine)) << log[i];
  }
  // The closing line of the unloading stage repeats the end of the loading stage.
  EXPECT_EQ(log[log.size() - 2], log[7]);

  for (const char* name : {"visual_1.tmp", "visual_2.tmp"}) {
    const auto lines = SplitLines(ReadFile(dir / name));
    ASSERT_EQ(lines.size(), 4u + kNodes + 4u * kElements + 6u) << name;
    EXPECT_EQ(lines[0], "  0.000000E+00  0.000000E+00  0.000000E+00  0.100000E+01");
    EXPECT_EQ(lines[1], " 1 ");
    EXPECT_EQ(lines[2], " 1 1 0 ");
    EXPECT_EQ(lines[3], "   140   234");
    for (int n = 0; n < kNodes; ++n) {
      const std::string& line = lines[4 + n];
      EXPECT_EQ(line.size(), 17u * 13u) << name << " node " << n + 1;
      EXPECT_TRUE(std::regex_match(line, kNodeLine)) << name << " node " << n + 1 << line;
    }
    // Element 1: corners 16, 2, 1, 15 (14 nodes per column).
    EXPECT_EQ(lines[4 + kNodes], " 3 ");
    EXPECT_EQ(lines[5 + kNodes], "     2   16    1");
    EXPECT_EQ(lines[6 + kNodes], " 3 ");
    EXPECT_EQ(lines[7 + kNodes], "     1   16   15");
    const std::size_t tail = 4 + kNodes + 4 * kElements;
    EXPECT_EQ(lines[tail], " 3 1 ");
    for (std::size_t p = 1; p <= 3; ++p) {
      EXPECT_TRUE(std::regex_match(lines[tail + p], kPointLine)) << lines[tail + p];
    }
    EXPECT_EQ(lines[tail + 4], " 3 ");
    EXPECT_EQ(lines[tail + 5], " 1  3  2 ");
    // The three indenter points share values 3 .. 9 with the last node line.
    const std::string lastNode = lines[3 + kNodes];
    for (std::size_t p = 1; p <= 3; ++p) {
      EXPECT_EQ(lines[tail + p].substr(26), lastNode.substr(26, 7 * 13)) << name;
    }
    const std::string text = ReadFile(dir / name);
    EXPECT_EQ(text.find("nan"), std::string::npos);
    EXPECT_EQ(text.find("inf"), std::string::npos);
    EXPECT_EQ(text.find("**"), std::string::npos);
  }
  // The face point of the cone: x = tan(alpha) h, four periods (8 um) above the apex.
  const auto lines = SplitLines(ReadFile(dir / "visual_1.tmp"));
  const std::size_t tail = 4 + kNodes + 4 * kElements;
  std::istringstream apex(lines[tail + 1]), face(lines[tail + 2]), axis(lines[tail + 3]);
  double ax, ay, fx, fy, xx, xy;
  apex >> ax >> ay;
  face >> fx >> fy;
  axis >> xx >> xy;
  const double yTip = 6.0 - 0.9;  // Ymax - dH (um)
  const double alpha = 70.3 * 2 * 3.141592502593994 / 360;
  EXPECT_EQ(ax, 0.0);
  EXPECT_NEAR(ay, yTip, 1e-5);
  EXPECT_NEAR(fx, std::tan(alpha) * 8.0, 1e-4);
  EXPECT_NEAR(fy, yTip + 8.0, 1e-5);
  EXPECT_EQ(xx, 0.0);
  EXPECT_NEAR(xy, yTip + 8.0, 1e-5);
}

// An unloading stage without steps (kUnload 0) still closes its stage: its result file and
// the closing line of the loading values.
TEST(RunLayout, UnloadingStageWithoutStepsStillWritesItsResultFile) {
  TempDir dir;
  const auto run = RunStages(dir, 2, 0, {0.0006, -0.0006});
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find(" Load 2\n"), std::string::npos);
  EXPECT_EQ(run.output.find("SolverR"), std::string::npos) << run.output;
  EXPECT_TRUE(fs::exists(dir / "visual_1.tmp"));
  EXPECT_TRUE(fs::exists(dir / "visual_2.tmp"));
  const auto results = kestriva_test::ParseResults(SplitLines(ReadFile(dir / "log.txt")));
  ASSERT_EQ(results.size(), 2u + 1u);  // two loading steps, the closing line of stage 2
  EXPECT_EQ(results[2].text, results[1].text);
}

// A stage without movement inside a schedule that loads first: its steps stay at the depth
// reached, and the next loading stage goes on from there.
TEST(RunLayout, StandstillStageKeepsTheDepth) {
  TempDir dir;
  const auto run = RunStages(dir, 2, 2, {0.0004, 0.0, 0.0002});
  ASSERT_EQ(run.status, 0) << run.output;
  const auto results = kestriva_test::ParseResults(SplitLines(ReadFile(dir / "log.txt")));
  ASSERT_EQ(results.size(), 6u);
  EXPECT_NEAR(results[1].dH(), 0.0004, 1e-12);
  EXPECT_NEAR(results[3].dH(), 0.0004, 1e-12);
  EXPECT_NEAR(results[5].dH(), 0.0006, 1e-12);
}

// The console lines of one loading step, in order.
TEST(RunLayout, ConsoleLinesOfALoadingStep) {
  TempDir dir;
  const auto run = RunStages(dir, 1, 1, {0.0006});
  ASSERT_EQ(run.status, 0) << run.output;
  const auto lines = SplitLines(run.output);
  const auto at = std::find(lines.begin(), lines.end(), " Load 1");
  ASSERT_NE(at, lines.end());
  std::size_t i = static_cast<std::size_t>(at - lines.begin()) + 1;
  EXPECT_EQ(lines[i++], " iStep 1");
  EXPECT_EQ(lines[i++], " GenBoundCondN ...... OK");
  const std::regex iteration(
      "solver>> [ 0-9]{3}  Krit_Gs= 0\\.[0-9]{5}E[+-][0-9]{2}  Krit_U= 0\\.[0-9]{5}E[+-][0-9]{2}");
  int solves = 0;
  while (i < lines.size() && std::regex_match(lines[i], iteration)) {
    ++solves;
    ++i;
  }
  EXPECT_GE(solves, 1);
  EXPECT_EQ(lines[i++], " Solver ...... OK 1 / 1 1");
  EXPECT_TRUE(std::regex_match(lines[i++], std::regex("P=-0\\.[0-9]{6}E[+-][0-9]{2}  Ssr="
                                                      "[ -]{1,}[0-9]+\\.[0-9]{2}  F=0\\.[0-9]"
                                                      "{6}E[+-][0-9]{2}")))
      << lines[i - 1];
  EXPECT_EQ(lines[i++], " KESTRIVA END");
}

}  // namespace
