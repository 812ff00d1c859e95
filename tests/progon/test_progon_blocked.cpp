// The blocked front update against the one-pivot update and against a dense double precision
// solve of the assembled system: its solution must be as close to the dense one as the one-pivot
// solution is, on elasticity plates, unsymmetric and saddle point systems (pivots off the
// diagonal), shuffled element orders (wide fronts) and solves through the scratch file.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/progon/plate_problem.h"
#include "problem_builders.h"
#include "progon/progon.h"

namespace {

using progon_test::MeshProblem;

// The plane-elasticity plate of the benchmarks (n x n nodes, left edge held, right edge pulled)
// as a mesh with stored element matrices.
MeshProblem elasticPlate(std::int32_t n) {
  const progon_bench::Plate plate(n);
  MeshProblem m = progon_test::quadGrid(n - 1, n - 1);  // same node and element numbering
  const std::int32_t ncn = m.ncn();
  m.est.assign(static_cast<std::size_t>(m.nel), std::vector<double>(ncn * ncn, 0.0));
  m.rhs.assign(static_cast<std::size_t>(m.nel), std::vector<double>(ncn, 0.0));
  for (std::int32_t e = 1; e <= m.nel; ++e) {
    plate.element(e, m.est[static_cast<std::size_t>(e - 1)], m.rhs[static_cast<std::size_t>(e - 1)]);
  }
  return m;
}

struct BlockedCase {
  const char* name;
  enum { Plate, Quads, Triangles } mesh;
  std::int32_t nx, ny;
  bool symmetric;
  bool shuffled;
  std::uint32_t seed;
  std::int64_t memlim;  // small budgets spill blocks to the scratch file
};

MeshProblem build(const BlockedCase& c) {
  if (c.mesh == BlockedCase::Plate) return elasticPlate(c.nx);
  MeshProblem m = c.mesh == BlockedCase::Triangles ? progon_test::triangleGrid(c.nx, c.ny)
                                                   : progon_test::quadGrid(c.nx, c.ny);
  if (c.shuffled) progon_test::shuffleElements(m, c.seed);
  progon_test::fillRandomElements(m, c.symmetric, c.seed + 1);
  return m;
}

// Solves m with the given update path; the solution, and the sizes of the solve.
std::vector<double> solve(MeshProblem m, progon::UpdatePath path, std::int64_t memlim,
                          progon::Sizes* sizes = nullptr) {
  const std::vector<std::int32_t> original = m.elnod;
  if (sizes) {
    MeshProblem marked = m;
    progon::Problem sizing = marked.problem(memlim);
    progon::MarkLastNodes(sizing);
    *sizes = progon::ProgonSize(sizing, 1, memlim);
  }
  progon::Problem problem = m.problem(memlim);
  problem.update = path;
  progon::progon(problem, m.routine());
  EXPECT_EQ(m.elnod, original);  // every sign restored
  return m.vpValueSlv;
}

// Systems per case (random element matrices of successive seeds). Both paths store the front
// and the eliminated equations in single precision, and that rounding, the same in both, sets
// most of the error; the update's own rounding moves the error of one system either way by up to
// a factor of 2. Over the 12 systems of a case the mean error of the blocked path was 0.75 to
// 1.14 times that of the one-pivot path; it may exceed it by no more than the factor below.
const std::uint32_t kSeeds = 12;
const double kErrorFactor = 1.25;

class ProgonBlocked : public progon_test::TempDirTest,
                      public ::testing::WithParamInterface<BlockedCase> {};

TEST_P(ProgonBlocked, AsCloseToTheDenseSolveAsTheOnePivotUpdate) {
  const BlockedCase& c = GetParam();
  double onePivotSum = 0.0, blockedSum = 0.0;
  for (std::uint32_t seed = c.seed; seed < c.seed + kSeeds; ++seed) {
    BlockedCase variant = c;
    variant.seed = seed;
    const MeshProblem m = build(variant);
    const std::vector<double> dense = progon_test::denseSolve(m);
    progon::Sizes sizes;
    const std::vector<double> onePivot = solve(m, progon::UpdatePath::OnePivot, c.memlim, &sizes);
    const std::vector<double> blocked = solve(m, progon::UpdatePath::Blocked, c.memlim);
    if (c.memlim != progon::kDefaultMemlim) {
      EXPECT_GT(sizes.nspill, 0);
    }
    const double onePivotError = progon_test::relativeError(onePivot, dense);
    const double blockedError = progon_test::relativeError(blocked, dense);
    onePivotSum += onePivotError;
    blockedSum += blockedError;
    EXPECT_LT(progon_test::relativeError(blocked, onePivot), 5e-5);
    if (c.mesh == BlockedCase::Plate) break;  // no random element matrices
  }
  EXPECT_LE(blockedSum, kErrorFactor * onePivotSum);
}

// Fronts from 8 to about 60 equations: below, at and above the pivots of one block.
const BlockedCase kBlockedCases[] = {
    {"ElasticPlate", BlockedCase::Plate, 22, 0, true, false, 0, progon::kDefaultMemlim},
    {"QuadsSymmetric", BlockedCase::Quads, 24, 10, true, false, 31, progon::kDefaultMemlim},
    {"QuadsUnsymmetric", BlockedCase::Quads, 20, 12, false, false, 32, progon::kDefaultMemlim},
    {"QuadsSymmetricShuffled", BlockedCase::Quads, 12, 10, true, true, 33, progon::kDefaultMemlim},
    {"QuadsUnsymmetricShuffled", BlockedCase::Quads, 12, 10, false, true, 34,
     progon::kDefaultMemlim},
    {"TrianglesSymmetric", BlockedCase::Triangles, 6, 5, true, false, 35, progon::kDefaultMemlim},
    {"TrianglesUnsymmetricShuffled", BlockedCase::Triangles, 6, 5, false, true, 36,
     progon::kDefaultMemlim},
    {"QuadsUnsymmetricSpilling", BlockedCase::Quads, 20, 8, false, false, 37, 20000},
    {"TrianglesSymmetricSpilling", BlockedCase::Triangles, 5, 4, true, true, 38, 60000},
    {"SingleQuad", BlockedCase::Quads, 1, 1, false, false, 39, progon::kDefaultMemlim},
};

INSTANTIATE_TEST_SUITE_P(Problems, ProgonBlocked, ::testing::ValuesIn(kBlockedCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ProgonBlocked, KeptStorageGivesTheBitsOfAFreshSolve) {
  BlockedCase c = kBlockedCases[3];
  const MeshProblem m = build(c);
  const std::vector<double> first = solve(m, progon::UpdatePath::Blocked, c.memlim);
  c.nx = 5;  // a smaller front in between, one-pivot then blocked
  const MeshProblem other = build(c);
  solve(other, progon::UpdatePath::OnePivot, c.memlim);
  solve(other, progon::UpdatePath::Blocked, c.memlim);
  const std::vector<double> again = solve(m, progon::UpdatePath::Blocked, c.memlim);
  EXPECT_EQ(std::memcmp(first.data(), again.data(), first.size() * sizeof(double)), 0);
}

// The default update chooses by the front width: the bits of the one-pivot update below
// kBlockedFrontMin, those of the blocked update from there on.
TEST(ProgonBlocked, DefaultUpdateChoosesByTheFrontWidth) {
  for (const std::int32_t nx : {20, 100}) {
    BlockedCase c = kBlockedCases[1];
    c.nx = nx;
    c.ny = 3;
    const MeshProblem m = build(c);
    progon::Sizes sizes;
    const std::vector<double> byWidth =
        solve(m, progon::Problem{}.update, progon::kDefaultMemlim, &sizes);
    const bool wide = sizes.nfront >= progon::kBlockedFrontMin;
    EXPECT_EQ(wide, nx == 100) << "front " << sizes.nfront;
    const std::vector<double> expected = solve(
        m, wide ? progon::UpdatePath::Blocked : progon::UpdatePath::OnePivot, c.memlim);
    EXPECT_EQ(std::memcmp(byWidth.data(), expected.data(), expected.size() * sizeof(double)), 0)
        << "front " << sizes.nfront;
  }
}

}  // namespace
