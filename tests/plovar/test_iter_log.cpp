// The iteration log: file names by slot, the layout of its lines, and the logs of whole calls
// (a call that never converges, the strain and temperature criteria before the update window).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "plovar/analysis/iter_log.h"
#include "test_flow_case.h"

namespace {

using plovar::flowtest::BuildMesh;
using plovar::flowtest::ConvergingDie;
using plovar::flowtest::LineNodes;
using plovar::flowtest::MappedMesh;
using plovar::flowtest::Point;
using plovar::flowtest::ReadText;
using plovar::flowtest::SetEntryAndAxis;
using plovar::flowtest::Solve;
using plovar::flowtest::TempDir;

TEST(IterLog, FileChosenBySlot) {
  const struct {
    std::int32_t slot;
    const char* name;
  } cases[] = {{0, "solver_1.log"},       {1, "solver_2.log"}, {19, "solver_20.log"},
               {20, "solver.log"},        {-1, "solver.log"},  {-2147483647 - 1, "solver.log"},
               {2147483647, "solver.log"}};
  for (const auto& c : cases) EXPECT_EQ(plovar::IterLogName(c.slot), c.name) << c.slot;
}

TEST(IterLog, HeaderClosingAndLineLayout) {
  EXPECT_EQ(plovar::IterLogHeader(),
            " iter       Krit_Gs        Krit_V        Krit_Def       Krit_t ");
  EXPECT_EQ(plovar::IterLogHeader().size(), 63u);
  EXPECT_EQ(plovar::IterLogClosing(),
            " solve >> *****************************************************");
  EXPECT_EQ(plovar::IterLogClosing().size(), 63u);
  EXPECT_EQ(plovar::IterLogLine(7, 0.0012345, 0.0, 1.0, 0.5),
            "     7  0.12345E-02  0.00000E+00  0.10000E+01  0.50000E+00");
  EXPECT_EQ(plovar::IterLogLine(81, 12.5, 3.0e-150, 0.99999, 0.0),
            "    81  0.12500E+02  0.30000-149  0.99999E+00  0.00000E+00");
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(plovar::IterLogLine(15, 0.5, 0.25, nan, nan),
            "    15  0.50000E+00  0.25000E+00    undefined    undefined");
  for (const double v : {0.0, 1.0, 1e-7, 123.4, 1e-120, nan}) {
    EXPECT_EQ(plovar::IterLogLine(1, v, v, v, v).size(), 58u) << v;
  }
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The unconverged status line of a call stopped after iteration iter, whose last log line is
// last: the old prefix, the flow verdict, and exactly the criteria of the last line at or above
// their thresholds named as missed.
void ExpectUnconverged(const std::string& status, int iter, const std::string& flow,
                       const std::string& last) {
  const std::string prefix = " status >> unconverged: stopped after iteration " +
                             std::to_string(iter) +
                             " with a criterion at or above its threshold; " + flow +
                             "; missed: ";
  EXPECT_EQ(status.rfind(prefix, 0), 0u) << status;
  const struct {
    const char* name;
    std::size_t column;
    double threshold;
  } criteria[] = {{"Krit_Gs ", 6, 0.001}, {"Krit_V ", 19, 0.0005}, {"Krit_Def ", 32, 0.001},
                  {"Krit_t ", 45, 0.001}};
  for (const auto& c : criteria) {
    const bool above = std::stod(last.substr(c.column, 13)) >= c.threshold;
    EXPECT_EQ(status.find(c.name) != std::string::npos, above) << c.name << status;
  }
}

TEST(IterLog, OverrideCallThatNeverConvergesLogsFifteenIterations) {
  TempDir dir;
  // The contact override of the variant ties the die wall nodes (code 9) to their positions
  // along the normal with penalty 4000: the iterates keep jumping and never meet the
  // thresholds. The variant logs to slot 0 whatever it is given.
  Solve(ConvergingDie(10.0, 0.0, 12).c, true, dir, 7);
  const std::vector<std::string> lines = Lines(ReadText(dir.path() / "solver_1.log"));
  ASSERT_EQ(lines.size(), 18u);
  EXPECT_EQ(lines.front(), plovar::IterLogHeader());
  for (int it = 1; it <= 15; ++it) {
    const std::string& line = lines[std::size_t(it)];
    EXPECT_EQ(line.size(), 58u) << line;
    EXPECT_EQ(line.substr(0, 6), std::string(5 - (it >= 10), ' ').append(std::to_string(it)));
    EXPECT_EQ(line.substr(32), "  0.00000E+00  0.00000E+00") << "no strain or thermal update";
  }
  // The status line a host looks for, then the closing line.
  // The flow criteria are missed, each with its value, the flow reported unsettled.
  ExpectUnconverged(lines[16], 15, "flow unsettled", lines[15]);
  EXPECT_EQ(lines.back(), plovar::IterLogClosing());
#ifdef PLOVAR_HOST
  EXPECT_EQ(ReadText(dir.path() / "host.out"),
            "PLOVARGRN returned 0\nPLOVARGRN" + lines[16] + "\n");
#endif
  // The last line shows a criterion at or above its threshold.
  const double kritV = std::stod(lines[15].substr(19, 12));
  const double kritGs = std::stod(lines[15].substr(6, 12));
  EXPECT_TRUE(kritV >= 0.0005 || kritGs >= 0.001) << lines[15];
}

TEST(IterLog, FullStepKeepsStrainAndTemperatureCriteriaAtOneBeforeIteration15) {
  // Plug flow in a cylinder: the velocity criteria vanish at once, and the strain and thermal
  // updates first run in iteration 15.
  MappedMesh m = BuildMesh(3, 6, [](int i, int j) { return Point{15.0 * i / 3, 30.0 * j / 6}; });
  SetEntryAndAxis(m, 10.0, false);
  TempDir dir;
  Solve(m.c, false, dir, 19);
  const std::vector<std::string> lines = Lines(ReadText(dir.path() / "solver_20.log"));
  ASSERT_GE(lines.size(), 17u);
  EXPECT_EQ(lines.front(), plovar::IterLogHeader());
  for (std::size_t it = 1; it <= 14; ++it) {
    EXPECT_EQ(lines[it].substr(32), "  0.10000E+01  0.10000E+01") << lines[it];
  }
  EXPECT_NE(lines[15].substr(32), "  0.10000E+01  0.10000E+01") << lines[15];
  EXPECT_EQ(lines.back(), plovar::IterLogClosing());
}

TEST(IterLog, FullStepWithANodeAtRestRunsToTheLimit) {
  // Upsetting on a fixed lower platen: the axis node there stays (nearly) at rest, so the
  // strain and temperature updates never run, their criteria stay at 1 and the loop runs
  // 81 iterations.
  MappedMesh m = BuildMesh(2, 4, [](int i, int j) { return Point{10.0 * i, 5.0 * j}; });
  SetEntryAndAxis(m, 0.0, false);
  for (std::int32_t n : LineNodes(m, 0, m.nz, m.nr, m.nz)) {
    m.c.kode[std::size_t(n - 1)] = 10;
    m.c.vel[std::size_t(n - 1)] = {0.0, -10.0};
  }
  TempDir dir;
  Solve(m.c, false, dir, -1);
  const std::vector<std::string> lines = Lines(ReadText(dir.path() / "solver.log"));
  ASSERT_EQ(lines.size(), 84u);
  for (std::size_t it = 1; it <= 81; ++it) {
    EXPECT_EQ(lines[it].substr(0, 6),
              plovar::IterLogLine(std::int32_t(it), 0, 0, 0, 0).substr(0, 6));
    EXPECT_EQ(lines[it].substr(32), "  0.10000E+01  0.10000E+01") << lines[it];
  }
  // The node at rest keeps the velocity criterion jumping; the strain and thermal criteria
  // never ran and stay at 1.
  ExpectUnconverged(lines[82], 81, "flow unsettled", lines[81]);
  EXPECT_NE(lines[82].find("Krit_Def 1.00E+00 >= 1.00E-03 (never updated), Krit_t 1.00E+00 >= "
                           "1.00E-03 (never updated)"),
            std::string::npos)
      << lines[82];
  EXPECT_EQ(lines.back(), plovar::IterLogClosing());
}

TEST(IterLog, StatusLineTexts) {
  using plovar::CriterionMiss;
  const CriterionMiss flow[] = {{"Krit_Gs", 0.0012345, double(0.001f), -1},
                                {"Krit_V", 0.5, double(0.0005f), -1}};
  EXPECT_EQ(plovar::IterLogUnconverged(15, false, flow),
            " status >> unconverged: stopped after iteration 15 with a criterion at or above its "
            "threshold; flow unsettled; missed: Krit_Gs 1.23E-03 >= 1.00E-03, Krit_V 5.00E-01 "
            ">= 5.00E-04");
  const CriterionMiss frozen[] = {{"Krit_Def", 0.0123, double(0.001f), 25},
                                  {"Krit_t", 1.0, double(0.001f), 0}};
  EXPECT_EQ(plovar::IterLogUnconverged(81, true, frozen),
            " status >> unconverged: stopped after iteration 81 with a criterion at or above its "
            "threshold; flow settled; missed: Krit_Def 1.23E-02 >= 1.00E-03 (frozen since "
            "iteration 25), Krit_t 1.00E+00 >= 1.00E-03 (never updated)");
  const CriterionMiss updated[] = {{"Krit_t", 0.0021, double(0.001f), 81}};
  EXPECT_EQ(plovar::IterLogUnconverged(81, true, updated),
            " status >> unconverged: stopped after iteration 81 with a criterion at or above its "
            "threshold; flow settled; missed: Krit_t 2.10E-03 >= 1.00E-03 (updated to the last "
            "iteration)");
  EXPECT_EQ(plovar::IterLogTraceCut(3, 12),
            " status >> trace cut: 3 of 12 upstream walks of the last strain trace cut off");
}

// Flow in a cylinder at 1e-8 of its entry speed: every upstream walk of the strain trace that
// starts above the entry row (4 of the 28 corners) creeps at the speed floor and is cut off,
// which the log and the host program report.
TEST(IterLog, CutStrainTraceIsReported) {
  MappedMesh m = BuildMesh(3, 6, [](int i, int j) { return Point{15.0 * i / 3, 30.0 * j / 6}; });
  SetEntryAndAxis(m, 10.0e-9, false);
  TempDir dir;
  Solve(m.c, false, dir, 4);
  const std::vector<std::string> lines = Lines(ReadText(dir.path() / "solver_5.log"));
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines.back(), plovar::IterLogClosing());
  ASSERT_EQ(m.c.ncorn, 28);
  const std::string cut = plovar::IterLogTraceCut(24, 28);
  EXPECT_EQ(lines[lines.size() - 2], cut);
#ifdef PLOVAR_HOST
  const std::string host = ReadText(dir.path() / "host.out");
  EXPECT_EQ(host.rfind("PLOVAR returned 0\n", 0), 0u) << host;
  EXPECT_NE(host.find("PLOVAR" + cut + "\n"), std::string::npos) << host;
#endif
}

}  // namespace
