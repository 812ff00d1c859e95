#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "problem_builders.h"
#include "progon/progon.h"

namespace {

using progon_test::MeshProblem;

struct SolveCase {
  const char* name;
  bool triangles;  // six-node triangles with a third unknown at the corners, else quadrilaterals
  std::int32_t nx, ny;
  bool symmetric;
  bool shuffled;
  std::uint32_t seed;
};

MeshProblem build(const SolveCase& c) {
  MeshProblem m =
      c.triangles ? progon_test::triangleGrid(c.nx, c.ny) : progon_test::quadGrid(c.nx, c.ny);
  if (c.shuffled) progon_test::shuffleElements(m, c.seed);
  progon_test::fillRandomElements(m, c.symmetric, c.seed + 1);
  return m;
}

class ProgonSolve : public ::testing::TestWithParam<SolveCase> {};

TEST_P(ProgonSolve, MatchesDenseReference) {
  MeshProblem m = build(GetParam());
  const std::vector<std::int32_t> original = m.elnod;
  const std::vector<double> reference = progon_test::denseSolve(m);
  progon::Problem problem = m.problem();
  progon::progon(problem, m.routine());
  EXPECT_LT(progon_test::relativeError(m.vpValueSlv, reference), 5e-5);
  EXPECT_EQ(m.elnod, original);  // every sign restored
}

const SolveCase kSolveCases[] = {
    {"QuadSymmetric", false, 5, 4, true, false, 11},
    {"QuadSymmetricShuffled", false, 6, 5, true, true, 12},
    {"QuadUnsymmetric", false, 5, 5, false, false, 13},
    {"QuadUnsymmetricShuffled", false, 4, 7, false, true, 14},
    {"TriangleSymmetric", true, 3, 3, true, false, 15},
    {"TriangleSymmetricShuffled", true, 4, 3, true, true, 16},
    {"TriangleUnsymmetric", true, 3, 4, false, false, 17},
    {"TriangleUnsymmetricShuffled", true, 4, 4, false, true, 18},
    {"SingleQuad", false, 1, 1, false, false, 19},
    {"SingleTriangle", true, 1, 1, true, false, 20},
};

INSTANTIATE_TEST_SUITE_P(RandomProblems, ProgonSolve, ::testing::ValuesIn(kSolveCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ProgonSolve, ValueLeftInTheVectorDoesNotChangeTheSolution) {
  MeshProblem m = build({"", false, 4, 3, false, true, 21});
  progon::Problem problem = m.problem();
  progon::progon(problem, m.routine());
  const std::vector<double> clean = m.vpValueSlv;
  std::fill(m.vpValueSlv.begin(), m.vpValueSlv.end(), 1.0e30);
  progon::progon(problem, m.routine());
  EXPECT_EQ(m.vpValueSlv, clean);
}

TEST(ProgonSolve, FrontThatEmptiesBeforeTheLastElement) {
  // Two quadrilaterals without a common node: the front is empty when the second one comes,
  // which then fills all of it (nfill = 0), and its last equation still ends the solve.
  MeshProblem m;
  m.nnod = 8;
  m.nel = 2;
  m.nnel = 4;
  m.elnod = {1, 2, 3, 4, 5, 6, 7, 8};
  progon_test::fillRandomElements(m, false, 23);
  progon::Problem problem = m.problem();
  progon::MarkLastNodes(problem);
  EXPECT_EQ(progon::ProgonSize(problem, 1, progon::kDefaultMemlim).nfill, 0);
  for (auto& n : m.elnod) n = std::abs(n);
  const std::vector<double> reference = progon_test::denseSolve(m);
  progon::progon(problem, m.routine());
  EXPECT_LT(progon_test::relativeError(m.vpValueSlv, reference), 5e-5);
}

TEST(ProgonSolve, UnsymmetricMatrixIsNotTransposed) {
  // One node, two unknowns: equation 1 is 2 u1 + 1 u2 = 4, equation 2 is 3 u1 + 4 u2 = 11, so
  // u = (1, 2); the transposed system would give (1.4, 1.2).
  MeshProblem m;
  m.nnod = 1;
  m.nel = 1;
  m.nnel = 1;
  m.elnod = {1};
  m.est = {{2.0, 3.0, 1.0, 4.0}};
  m.rhs = {{4.0, 11.0}};
  progon::Problem problem = m.problem();
  progon::progon(problem, m.routine());
  EXPECT_DOUBLE_EQ(m.vpValueSlv[0], 1.0);
  EXPECT_DOUBLE_EQ(m.vpValueSlv[1], 2.0);
}

TEST(ProgonSolve, ElementsAreCalledOnceInOrderWithTheirUnknownCount) {
  MeshProblem m = build({"", true, 2, 2, true, true, 22});
  std::vector<std::int32_t> calls;
  const progon::ElementRoutine inner = m.routine();
  progon::Problem problem = m.problem();
  progon::progon(problem,
                 [&](std::int32_t e, std::span<double> est, std::span<double> r, std::int32_t ncn) {
                   EXPECT_EQ(ncn, 15);
                   EXPECT_EQ(est.size(), 225u);
                   const auto zero = [](double x) { return x == 0.0; };
                   EXPECT_TRUE(std::all_of(est.begin(), est.end(), zero));
                   EXPECT_TRUE(std::all_of(r.begin(), r.end(), zero));
                   calls.push_back(e);
                   inner(e, est, r, ncn);
                 });
  std::vector<std::int32_t> expected(static_cast<std::size_t>(m.nel));
  std::iota(expected.begin(), expected.end(), 1);
  EXPECT_EQ(calls, expected);
}

}  // namespace

// The working storage stays with the thread from one solve to the next, growing and shrinking
// with the problems: every solve must give the bits of a solve on a fresh thread, whose
// storage is new.
TEST(ProgonSolve, KeptStorageGivesTheBitsOfAFreshSolve) {
  const SolveCase sequence[] = {
      {"", false, 9, 8, false, true, 31},  // wide front first
      {"", true, 2, 2, true, false, 32},   // small, with third unknowns
      {"", false, 3, 12, true, true, 33},
      {"", true, 6, 5, false, true, 34},   // larger again
      {"", false, 9, 8, false, true, 31},  // the first one once more
  };
  for (const SolveCase& c : sequence) {
    MeshProblem kept = build(c);
    progon::Problem problem = kept.problem();
    progon::progon(problem, kept.routine());
    MeshProblem fresh = build(c);
    std::thread([&fresh] {
      progon::Problem p = fresh.problem();
      progon::progon(p, fresh.routine());
    }).join();
    EXPECT_EQ(kept.vpValueSlv, fresh.vpValueSlv) << c.seed;
    EXPECT_LT(progon_test::relativeError(kept.vpValueSlv, progon_test::denseSolve(kept)), 5e-5);
  }
}
