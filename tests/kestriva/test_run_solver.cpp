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

INSTANTIATE_TEST_SUITE_P(Formulations, RunSolver,
                         ::testing::Values(SolverCase{"Specified", {}},
                                           SolverCase{"Axisymmetric",
                                                      {"--formulation", "axisymmetric"}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
