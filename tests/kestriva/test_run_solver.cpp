// The sparse back end against progon on whole runs: the same steps, the same settled status of
// every step and the same results within the precision of progon's single precision front.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "test_run_support.h"

namespace {

using kestriva_test::RunInDir;
using kestriva_test::RunRecord;

// Largest difference of the log's results of the two back ends relative to the largest value of
// a column: progon rounds its front and stored equations to single precision and the secant
// iteration carries that over its solves; on the shipped example and its refined grids the
// columns differ by at most 8e-5 (bench/progon/bench_backends.py).
constexpr double kRelativeTol = 1e-4;

struct SolverCase {
  const char* name;
  std::vector<std::string> options;  // besides --solver
};

class RunSolver : public ::testing::TestWithParam<SolverCase> {};

TEST_P(RunSolver, SparseAgreesWithProgonStepByStep) {
  kestriva_test::InpDat inp = kestriva_test::SmallSpecimen();
  kestriva_test::Stages(inp, 4, 2, {0.0004, -0.0002, 0.0002});
  std::vector<std::string> sparseArgs = GetParam().options;
  sparseArgs.insert(sparseArgs.end(), {"--solver", "sparse"});
  const RunRecord progon = RunInDir(inp, GetParam().options);
  const RunRecord sparse = RunInDir(inp, sparseArgs);
  ASSERT_EQ(progon.status, 0) << progon.output;
  ASSERT_EQ(sparse.status, 0) << sparse.output;
  EXPECT_EQ(progon.output.find("solver: sparse"), std::string::npos);
  EXPECT_NE(sparse.output.find("solver: sparse (CHOLMOD)"), std::string::npos);
  EXPECT_NE(std::find_if(sparse.logLines.begin(), sparse.logLines.end(),
                         [](const std::string& l) { return l.ends_with(", solver sparse"); }),
            sparse.logLines.end());
  ASSERT_EQ(progon.results.size(), sparse.results.size());
  EXPECT_EQ(progon.visualNames, sparse.visualNames);
  for (std::size_t c = 0; c < 6; ++c) {
    double scale = 0.0;
    for (const auto& r : progon.results) scale = std::max(scale, std::abs(r.v[c]));
    for (std::size_t i = 0; i < progon.results.size(); ++i) {
      EXPECT_EQ(progon.results[i].unsettled, sparse.results[i].unsettled) << "row " << i;
      EXPECT_NEAR(progon.results[i].v[c], sparse.results[i].v[c], kRelativeTol * scale)
          << "row " << i << " column " << c << "\n"
          << progon.results[i].text << "\n"
          << sparse.results[i].text;
    }
  }
}

// A soft layer (E = 1e-3 MPa) under one 1e10 times stiffer: the soft layer's reaction lies below
// the rounding of the stiff one's stresses. CHOLMOD's solution misses its right-hand side by
// some 1e-10 of it (it gave zero load at every step before, every contact node released) and
// stops with the message of a nearly singular system; progon's single-precision front either
// misses it by far more (the same message) or loses its last pivot (its zero-pivot stop). Both
// name the step and the values it most likely comes from, and no file of the run is written.
TEST(RunSolverStops, NearlySingularStiffnessStopsBothBackEnds) {
  kestriva_test::InpDat inp = kestriva_test::SmallSpecimen();
  kestriva_test::Stages(inp, 2, 2, {0.0004, -0.0002});
  inp.Set(21, "0.5").Set(22, "0.0005").Set(23, "1.0").Set(24, "0.001");
  inp.Set(27, "0.001").Set(28, "10000").Set(29, "0.1").Set(30, "20000");
  const std::string nearlySingular = "progon: the system of equations is singular or nearly so (";
  for (const char* solver : {"progon", "sparse"}) {
    const RunRecord run = RunInDir(inp, {"--solver", solver});
    EXPECT_EQ(run.status, 1) << solver << "\n" << run.output;
    const bool near = run.output.find(nearlySingular) != std::string::npos;
    if (std::string(solver) == "sparse") {
      EXPECT_TRUE(near) << run.output;
      EXPECT_NE(run.output.find("(sparse, CHOLMOD: the solution misses the right-hand side by "),
                std::string::npos)
          << run.output;
    }
    EXPECT_NE(run.output.find(" stopped in load stage 1 of 2, step 1 (dLoad 0.0004 mm); a zero "
                              "pivot or a nearly singular system here most likely comes from "
                              "the material values E1 = 0.001 MPa"),
              std::string::npos)
        << solver << "\n"
        << run.output;
    EXPECT_TRUE(run.logLines.empty()) << solver;
    EXPECT_TRUE(run.visualNames.empty()) << solver;
  }
}

INSTANTIATE_TEST_SUITE_P(Formulations, RunSolver,
                         ::testing::Values(SolverCase{"Specified", {}},
                                           SolverCase{"Axisymmetric",
                                                      {"--formulation", "axisymmetric"}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
