// Fatal stops of the frontal solver: each ends the process with status 1 and its message on the
// console. The console is sent to standard error inside the dying child so that the death test
// sees the message.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "problem_builders.h"
#include "progon/progon.h"
#include "progon/progon_internal.h"

namespace {

using progon_test::MeshProblem;

// One node, one element, two unknowns with the given element matrix (column by column).
MeshProblem oneNode(std::vector<double> est) {
  MeshProblem m;
  m.nnod = 1;
  m.nel = 1;
  m.nnel = 1;
  m.elnod = {1};
  m.est = {std::move(est)};
  m.rhs = {{1.0, 1.0}};
  return m;
}

MeshProblem strip() {
  MeshProblem m = progon_test::twoQuadStrip();
  progon_test::fillRandomElements(m, true, 41);
  return m;
}

// An element routine that must not be reached: it reports itself and ends with status 3.
void mustNotBeCalled(std::int32_t, std::span<double>, std::span<double>, std::int32_t) {
  std::fputs("element routine called\n", stderr);
  _exit(3);
}

void solveWithConsoleOnStderr(MeshProblem& m, const progon::ElementRoutine& element,
                              std::int64_t memlim = progon::kDefaultMemlim,
                              progon::UpdatePath path = progon::UpdatePath::OnePivot) {
  progon_test::consoleToStderr();
  progon::Problem problem = m.problem(memlim);
  problem.update = path;
  progon::progon(problem, element);
}

// The stops of the elimination are the same with both updates of the front.
const progon::UpdatePath kPaths[] = {progon::UpdatePath::OnePivot, progon::UpdatePath::Blocked};

using ProgonStopDeathTest = ::testing::Test;

TEST(ProgonStopDeathTest, OutOfMemoryBeforeAnyElementCall) {
  MeshProblem m = strip();
  EXPECT_EXIT(solveWithConsoleOnStderr(m, mustNotBeCalled, 100), ::testing::ExitedWithCode(1),
              "^Out of memory in progon\n$");
}

TEST(ProgonStopDeathTest, FrontWiderThan15997) {
  MeshProblem m;
  m.nnod = 8000;  // one element of 8000 nodes: a front of 16000 equations
  m.nel = 1;
  m.nnel = 8000;
  for (std::int32_t s = 1; s <= 8000; ++s) m.elnod.push_back(s);
  EXPECT_EXIT(solveWithConsoleOnStderr(m, mustNotBeCalled), ::testing::ExitedWithCode(1),
              "^Out of memory in progon\n$");
}

// One node with two unknowns and the given element matrix: the stop of its pivot search.
struct PivotStop {
  const char* name;
  std::vector<double> est;
  const char* message;
};

const PivotStop kPivotStops[] = {
    {"AllCandidatesZeroIsPivotZero", {0.0, 0.0, 0.0, 0.0}, "^PIVOT=0\n$"},
    // 1.0e-26 lies below the single precision threshold 1.0e-25.
    {"PivotBelowThresholdIsPivotZero", {1.0e-26, 0.0, 0.0, -1.0e-26}, "^PIVOT=0\n$"},
    // Equation 2 pivots on its own diagonal; equation 1 is left with nothing.
    {"ZeroLastPivotStopsSilently", {0.0, 0.0, 0.0, 1.0}, "^$"},
};

class ProgonPivotDeathTest : public ::testing::TestWithParam<PivotStop> {};

TEST_P(ProgonPivotDeathTest, StopsWithItsMessage) {
  MeshProblem m = oneNode(GetParam().est);
  for (const progon::UpdatePath path : kPaths) {
    EXPECT_EXIT(solveWithConsoleOnStderr(m, m.routine(), progon::kDefaultMemlim, path),
                ::testing::ExitedWithCode(1), GetParam().message);
  }
}

INSTANTIATE_TEST_SUITE_P(Problems, ProgonPivotDeathTest, ::testing::ValuesIn(kPivotStops),
                         [](const auto& info) { return std::string(info.param.name); });

// Broken problem descriptions: each gets a message of its own before any array is overrun.
struct BrokenCase {
  const char* name;
  void (*breakIt)(MeshProblem&);
  const char* message;
};

const BrokenCase kBrokenCases[] = {
    {"NodeZero", [](MeshProblem& m) { m.elnod[6] = 0; },
     "^progon: element 2 slot 3 holds node 0, outside 1\\.\\.6\n$"},
    {"NodeAboveNnod", [](MeshProblem& m) { m.elnod[1] = 7; },
     "^progon: element 1 slot 2 holds node 7, outside 1\\.\\.6\n$"},
    {"NodeTwiceInAnElement", [](MeshProblem& m) { m.elnod[7] = 2; },
     "^progon: element 2 holds node 2 in slots 1 and 4\n$"},
    {"EquationInNoElement", [](MeshProblem& m) { m.nnod = 7; },
     "^progon: equation 7 of 14 belongs to no element\n$"},
    {"ThirdUnknownOnOtherNode",
     [](MeshProblem& m) {
       m.ncel = 1;
       m.ncorn = 1;
     },
     "^progon: element 2 slot 1 holds node 2, which carries no third unknown \\(nodes "
     "1\\.\\.1\\)\n$"},
    {"ThirdUnknownMissingInTheLastElement",
     [](MeshProblem& m) {
       m.elnod = {1, 3, 5, 4, 2, 1, 6, 5};  // node 1 leads element 1 but not element 2
       m.ncel = 1;
       m.ncorn = 2;
     },
     "^progon: equation 13 is not in the last element of its node\n$"},
    {"ConnectivityTooShort", [](MeshProblem& m) { m.nel = 3; },
     "^progon: connectivity holds 8 entries, 12 expected\n$"},
};

class ProgonBrokenDeathTest : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(ProgonBrokenDeathTest, StopsWithItsMessage) {
  MeshProblem m = strip();
  GetParam().breakIt(m);
  EXPECT_EXIT(solveWithConsoleOnStderr(m, mustNotBeCalled), ::testing::ExitedWithCode(1),
              GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(Problems, ProgonBrokenDeathTest, ::testing::ValuesIn(kBrokenCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ProgonStopDeathTest, FrontOverflowStopsBeforeWritingOutsideIt) {
  MeshProblem m = strip();
  const auto run = [&m](progon::UpdatePath path) {
    progon_test::consoleToStderr();
    progon::Problem problem = m.problem();
    problem.update = path;
    progon::MarkLastNodes(problem);
    progon::Sizes sizes = progon::ProgonSize(problem, 1, progon::kDefaultMemlim);
    sizes.nfront = 6;  // narrower than the 8 unknowns of one element
    sizes.nfill = 2;
    progon::ProgonRun(problem, m.routine(), sizes, 1);
  };
  for (const progon::UpdatePath path : kPaths) {
    EXPECT_EXIT(run(path), ::testing::ExitedWithCode(1),
                "^progon: the front overflows its 6 places at element 1\n$");
  }
}

}  // namespace
