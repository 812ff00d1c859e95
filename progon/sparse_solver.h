#pragma once
// The sparse direct back end: the problem and element routine of progon, assembled into
// compressed columns and solved by SuiteSparse, CHOLMOD's supernodal Cholesky factorisation
// (with its fill-reducing ordering) for symmetric positive-definite systems or UMFPACK's LU
// factorisation for general ones (the velocity-pressure systems of the forming solution).
//
// It takes the element matrices through the same element routine (prescribed values are
// imposed there, on the element matrix, exactly as for progon) and leaves the solution in
// vpValueSlv, so a caller need not know which back end solved.
//
// Work per solve: the pattern (sparse_pattern.h) and the ordering with the symbolic
// factorisation are made at the first solve and kept while the connectivity stays the same;
// every solve assembles the values and runs only the numeric factorisation and the solve. The
// pattern keeps every coupling of the connectivity, so prescribed unknowns and contact nodes
// that enter or leave change values, never the pattern, and the symbolic step is not redone for
// them. A problem with another connectivity (another grid, another call) is analysed afresh.

#include <cstdint>
#include <memory>

#include "progon/progon.h"

namespace progon {

enum class Factorisation : std::uint8_t {
  kCholesky,  // CHOLMOD, supernodal L L^T of the upper triangle: symmetric positive definite
              // (or negative definite, factorised as its negative)
  kLu,        // UMFPACK, L U with partial pivoting: any nonsingular matrix
};

// Smallest reciprocal condition estimate of a Cholesky factor accepted, CHOLMOD's
// (min diag L / max diag L)^2. A part of the grid that nothing holds leaves a pivot of rounding
// size, near the double precision 2.2e-16 of the largest (when it does not come out zero or
// negative, which CHOLMOD reports itself); the bound lies two orders above that, so that such a
// grid stops instead of returning a solution made of rounding errors.
inline constexpr double kCholeskyRcondMin = 1.0e-14;

// Largest relative residual (solve_residual.h) of a sparse solution with stopNearSingular.
// CHOLMOD in double precision leaves at most 2e-15 of the right-hand side on the indentation
// example, 6e-15 on its grid refined four times and 7e-15 on the axisymmetric closed-form grid;
// a soft layer 1e10 times less stiff than the one above it leaves 9e-11 (and zero load: every
// contact node comes out released). Its reciprocal condition estimate does not tell these apart
// (5e-10 on the axisymmetric grid from the weighting by the radius, 4e-11 on the soft layer).
inline constexpr double kSparseResidualMax = 1.0e-12;

class SparseSolver {
 public:
  explicit SparseSolver(Factorisation kind);
  ~SparseSolver();
  SparseSolver(const SparseSolver&) = delete;
  SparseSolver& operator=(const SparseSolver&) = delete;

  // Solves the problem: vpValueSlv holds the solution on return (what it held before is not
  // used). A matrix that is not positive definite (Cholesky) or singular stops the process with
  // a message that names the equation where the factorisation says.
  void Solve(Problem& problem, const ElementRoutine& element, std::int32_t kform);

  Factorisation kind() const;
  // Symbolic analyses and numeric factorisations done so far.
  std::int32_t analyses() const;
  std::int32_t factorisations() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace progon
