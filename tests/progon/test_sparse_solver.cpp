// The sparse direct back end against a dense double precision solve of the same assembled
// system, its analysis kept across solves, and its stops on a matrix it cannot factorise.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "problem_builders.h"
#include "progon/backend.h"
#include "progon/fix_dof.h"
#include "progon/sparse_solver.h"

namespace {

using progon::Factorisation;
using progon::SparseSolver;
using progon_test::MeshProblem;

// Both factorisations solve in double precision: far closer to the dense solve than progon's
// single precision front (5e-5).
constexpr double kSparseTol = 1e-11;

struct SparseCase {
  const char* name;
  bool triangles;  // six-node triangles with a third unknown (a saddle point), else quads
  std::int32_t nx, ny;
  bool symmetric;
  bool shuffled;
  Factorisation kind;
};

MeshProblem Build(const SparseCase& c, std::uint32_t seed) {
  MeshProblem m =
      c.triangles ? progon_test::triangleGrid(c.nx, c.ny) : progon_test::quadGrid(c.nx, c.ny);
  if (c.shuffled) progon_test::shuffleElements(m, seed);
  progon_test::fillRandomElements(m, c.symmetric, seed + 1);
  return m;
}

class SparseSolve : public ::testing::TestWithParam<SparseCase> {};

TEST_P(SparseSolve, MatchesDenseReference) {
  MeshProblem m = Build(GetParam(), 31);
  const std::vector<double> reference = progon_test::denseSolve(m);
  std::fill(m.vpValueSlv.begin(), m.vpValueSlv.end(), 7.0);  // not used by the solve
  progon::Problem problem = m.problem();
  SparseSolver solver(GetParam().kind);
  solver.Solve(problem, m.routine(), 1);
  EXPECT_LT(progon_test::relativeError(m.vpValueSlv, reference), kSparseTol);
}

const SparseCase kSparseCases[] = {
    {"CholeskyQuad", false, 5, 4, true, false, Factorisation::kCholesky},
    {"CholeskyQuadShuffled", false, 7, 6, true, true, Factorisation::kCholesky},
    {"CholeskySingleQuad", false, 1, 1, true, false, Factorisation::kCholesky},
    {"LuQuadSymmetric", false, 5, 4, true, true, Factorisation::kLu},
    {"LuQuadUnsymmetric", false, 6, 5, false, true, Factorisation::kLu},
    {"LuTriangleSaddleSymmetric", true, 4, 3, true, false, Factorisation::kLu},
    {"LuTriangleSaddleUnsymmetric", true, 4, 4, false, true, Factorisation::kLu},
    {"LuSingleTriangle", true, 1, 1, true, false, Factorisation::kLu},
};

INSTANTIATE_TEST_SUITE_P(RandomProblems, SparseSolve, ::testing::ValuesIn(kSparseCases),
                         [](const auto& info) { return std::string(info.param.name); });

// New values over the same connectivity (a prescribed unknown, other coefficients) reuse the
// analysis; another connectivity gets one of its own. Every solve matches the dense one.
TEST(SparseSolver, AnalysesOncePerConnectivity) {
  for (const Factorisation kind : {Factorisation::kCholesky, Factorisation::kLu}) {
    MeshProblem m = Build({"", kind == Factorisation::kLu, 5, 4, true, true, kind}, 41);
    SparseSolver solver(kind);
    const auto solveAndCompare = [&](MeshProblem& mesh) {
      progon::Problem problem = mesh.problem();
      solver.Solve(problem, mesh.routine(), 1);
      EXPECT_LT(progon_test::relativeError(mesh.vpValueSlv, progon_test::denseSolve(mesh)),
                kSparseTol);
    };
    solveAndCompare(m);
    for (auto& est : m.est) {
      for (double& v : est) v *= 3.0;
    }
    // Node 5's first unknown held at 0.25 in every element that holds it, as the element
    // routines of both programs impose prescribed values.
    for (std::int32_t e = 1; e <= m.nel; ++e) {
      for (std::int32_t s = 1; s <= m.nnel; ++s) {
        if (m.node(e, s) != 5) continue;
        auto& est = m.est[static_cast<std::size_t>(e - 1)];
        auto& rhs = m.rhs[static_cast<std::size_t>(e - 1)];
        progon::FixDof(s, 0.25, m.ncn(), est, rhs);
      }
    }
    solveAndCompare(m);
    EXPECT_NEAR(m.vpValueSlv[4], 0.25, 1e-13);
    EXPECT_EQ(solver.analyses(), 1);
    EXPECT_EQ(solver.factorisations(), 2);
    MeshProblem other = Build({"", kind == Factorisation::kLu, 3, 6, true, false, kind}, 43);
    solveAndCompare(other);
    EXPECT_EQ(solver.analyses(), 2);
  }
}

// The solve runs the BLAS on one thread and CHOLMOD's OpenMP regions on the calling thread, and
// a host that set its own thread count and nesting gets them back (the test links the BLAS that
// tools/setup.sh installs, OpenBLAS, and the OpenMP runtime under CHOLMOD).
TEST(SparseSolver, GivesTheHostItsThreadSettingsBack) {
  using Get = int (*)();
  using Set = void (*)(int);
  const auto getBlas = reinterpret_cast<Get>(dlsym(RTLD_DEFAULT, "openblas_get_num_threads"));
  const auto setBlas = reinterpret_cast<Set>(dlsym(RTLD_DEFAULT, "openblas_set_num_threads"));
  const auto getLevels = reinterpret_cast<Get>(dlsym(RTLD_DEFAULT, "omp_get_max_active_levels"));
  const auto setLevels = reinterpret_cast<Set>(dlsym(RTLD_DEFAULT, "omp_set_max_active_levels"));
  ASSERT_NE(getBlas, nullptr) << "OpenBLAS is not the BLAS of this build";
  ASSERT_NE(setBlas, nullptr);
  ASSERT_NE(getLevels, nullptr) << "no OpenMP runtime under CHOLMOD";
  ASSERT_NE(setLevels, nullptr);
  const int levels = getLevels();
  setBlas(2);
  setLevels(3);
  for (const Factorisation kind : {Factorisation::kCholesky, Factorisation::kLu}) {
    MeshProblem m = Build({"", kind == Factorisation::kLu, 5, 4, true, false, kind}, 51);
    progon::Problem problem = m.problem();
    SparseSolver solver(kind);
    solver.Solve(problem, m.routine(), 1);
    EXPECT_LT(progon_test::relativeError(m.vpValueSlv, progon_test::denseSolve(m)), kSparseTol);
    EXPECT_EQ(getBlas(), 2);
    EXPECT_EQ(getLevels(), 3);
  }
  setBlas(1);
  setLevels(levels);
}

TEST(SparseSolver, BackendNames) {
  EXPECT_EQ(progon::BackendNamed("progon"), progon::Backend::kProgon);
  EXPECT_EQ(progon::BackendNamed("sparse"), progon::Backend::kSparse);
  EXPECT_EQ(progon::BackendNamed("Sparse"), std::nullopt);
  EXPECT_EQ(progon::BackendNamed(""), std::nullopt);
  EXPECT_EQ(progon::BackendName(progon::Backend::kSparse), "sparse");
}

// Element matrices of a stiffness without supports: each component of the four nodes coupled
// as a graph Laplacian (3 on the diagonal, -1 off it), so a uniform value of either component
// costs nothing: the grid floats.
MeshProblem FloatingGrid(std::int32_t nx, std::int32_t ny) {
  MeshProblem m = progon_test::quadGrid(nx, ny);
  const std::int32_t ncn = m.ncn();
  m.est.assign(static_cast<std::size_t>(m.nel), std::vector<double>(ncn * ncn, 0.0));
  m.rhs.assign(static_cast<std::size_t>(m.nel), std::vector<double>(ncn, 1.0));
  for (auto& est : m.est) {
    for (std::int32_t k = 0; k < ncn; ++k) {
      for (std::int32_t l = 0; l < ncn; ++l) {
        if (k / m.nnel == l / m.nnel) est[k + l * ncn] = k == l ? 3.0 : -1.0;
      }
    }
  }
  return m;
}

void SolveShowingMessage(MeshProblem& m, Factorisation kind) {
  progon_test::consoleToStderr();
  progon::Problem problem = m.problem();
  SparseSolver solver(kind);
  solver.Solve(problem, m.routine(), 1);
}

TEST(SparseSolverStops, FloatingGridUnderCholesky) {
  MeshProblem m = FloatingGrid(4, 3);
  EXPECT_EXIT(SolveShowingMessage(m, Factorisation::kCholesky), ::testing::ExitedWithCode(1),
              "progon \\(sparse, CHOLMOD\\): the matrix is (not positive definite|singular).* "
              "equation [0-9]+ \\(unknown [12] of node [0-9]+\\): a part of the grid that "
              "nothing holds");
}

TEST(SparseSolverStops, HeldGridSolves) {
  // The floating grid held at node 1 in both directions solves like the dense reference.
  MeshProblem m = FloatingGrid(4, 3);
  for (std::int32_t s = 1; s <= m.nnel; ++s) {
    if (m.node(1, s) != 1) continue;
    for (std::int32_t k : {s, m.nnel + s}) progon::FixDof(k, 0.0, m.ncn(), m.est[0], m.rhs[0]);
  }
  const std::vector<double> reference = progon_test::denseSolve(m);
  progon::Problem problem = m.problem();
  SparseSolver solver(Factorisation::kCholesky);
  solver.Solve(problem, m.routine(), 1);
  EXPECT_LT(progon_test::relativeError(m.vpValueSlv, reference), kSparseTol);
}

// An element of zero stiffness (a zero modulus): its corner that no other element holds, node 1
// of the grid, has a zero row.
TEST(SparseSolverStops, ZeroElementUnderCholeskyNamesTheEquation) {
  MeshProblem m = Build({"", false, 3, 3, true, false, Factorisation::kCholesky}, 51);
  std::fill(m.est[0].begin(), m.est[0].end(), 0.0);
  EXPECT_EXIT(
      SolveShowingMessage(m, Factorisation::kCholesky), ::testing::ExitedWithCode(1),
      "the matrix is not positive definite at equation (1|17) \\(unknown [12] of node 1\\)");
}

TEST(SparseSolverStops, ZeroElementUnderLu) {
  MeshProblem m = Build({"", true, 2, 2, true, false, Factorisation::kLu}, 53);
  std::fill(m.est[0].begin(), m.est[0].end(), 0.0);
  EXPECT_EXIT(SolveShowingMessage(m, Factorisation::kLu), ::testing::ExitedWithCode(1),
              "progon \\(sparse, UMFPACK\\): the matrix is singular");
}

// The floating grid held at node 1 by springs: of the elements' stiffness (3) with spring 3,
// or of 3e-12 of it (nearly floating: the loads, 1 at every unknown, push it by some 1e12).
MeshProblem HeldBySprings(double spring) {
  MeshProblem m = FloatingGrid(4, 3);
  const std::int32_t ncn = m.ncn();
  for (std::int32_t s = 1; s <= m.nnel; ++s) {
    if (m.node(1, s) != 1) continue;
    for (std::int32_t k : {s, m.nnel + s}) m.est[0][(k - 1) + (k - 1) * ncn] += spring;
  }
  return m;
}

// The same system with the unknowns of the grid's last node scaled by 1e-4 (D K D, D f): rows
// and pivots 1e8 apart, as the radius weighting of an axisymmetric grid makes them, yet the same
// condition after scaling.
void ScaleLastNode(MeshProblem& m) {
  const std::int32_t ncn = m.ncn();
  for (std::int32_t e = 1; e <= m.nel; ++e) {
    std::vector<double> d(static_cast<std::size_t>(ncn), 1.0);
    for (std::int32_t s = 1; s <= m.nnel; ++s) {
      if (m.node(e, s) != m.nnod) continue;
      d[static_cast<std::size_t>(s - 1)] = d[static_cast<std::size_t>(m.nnel + s - 1)] = 1e-4;
    }
    auto& est = m.est[static_cast<std::size_t>(e - 1)];
    auto& rhs = m.rhs[static_cast<std::size_t>(e - 1)];
    for (std::int32_t k = 0; k < ncn; ++k) {
      rhs[static_cast<std::size_t>(k)] *= d[static_cast<std::size_t>(k)];
      for (std::int32_t l = 0; l < ncn; ++l) {
        est[static_cast<std::size_t>(k + l * ncn)] *=
            d[static_cast<std::size_t>(k)] * d[static_cast<std::size_t>(l)];
      }
    }
  }
}

void SolveCheckingNearSingular(MeshProblem& m, bool sparse) {
  progon::Problem problem = m.problem();
  problem.stopNearSingular = true;
  SparseSolver solver(Factorisation::kCholesky);
  progon::SolveWith(problem, m.routine(), 1, sparse ? &solver : nullptr);
}

void SolveShowingNearSingular(MeshProblem& m, bool sparse) {
  progon_test::consoleToStderr();
  SolveCheckingNearSingular(m, sparse);
}

// A nearly floating grid: its solution misses the loads on both back ends (CHOLMOD in double
// by some 1e-4 of them, progon's single-precision front, which cannot even hold the springs
// against the elements, by far more or with a lost pivot), and both stop.
TEST(NearlySingularStops, NearlyFloatingGridOnBothBackEnds) {
  MeshProblem m = HeldBySprings(3e-12);
  EXPECT_EXIT(SolveShowingNearSingular(m, true), ::testing::ExitedWithCode(1),
              "progon: the system of equations is singular or nearly so \\(sparse, CHOLMOD: "
              "the solution misses the right-hand side by [0-9.e+-]+ of its largest entry, more "
              "than 1.00e-12\\)");
  EXPECT_EXIT(SolveShowingNearSingular(m, false), ::testing::ExitedWithCode(1),
              "progon: the system of equations is singular or nearly so \\(frontal solution|"
              "PIVOT=0|^$");
}

// Rows 1e8 apart after a diagonal scaling of a well held grid: the condition estimates of both
// back ends fall below 1e-6, the residual is formed, and both solve as the dense reference.
TEST(NearlySingularStops, BadlyScaledSoundGridSolvesOnBothBackEnds) {
  for (const bool sparse : {false, true}) {
    MeshProblem m = HeldBySprings(3.0);
    ScaleLastNode(m);
    std::vector<double> reference = progon_test::denseSolve(m);
    SolveCheckingNearSingular(m, sparse);
    // Compared as D x, the solution of the unscaled system.
    for (const std::int32_t eq : {m.nnod, 2 * m.nnod}) {
      for (auto* v : {&m.vpValueSlv, &reference}) (*v)[static_cast<std::size_t>(eq - 1)] *= 1e-4;
    }
    EXPECT_LT(progon_test::relativeError(m.vpValueSlv, reference), sparse ? kSparseTol : 1e-5)
        << (sparse ? "sparse" : "progon");
  }
}

}  // namespace
