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

// Smallest reciprocal condition estimate of a Cholesky solution with stopNearSingular: the
// relative error bound 2.2e-16/rcond of the solution then stays below 2.2e-7, under the six
// digits of the results. On the indentation example the estimate is 8.5e-4; a soft lower layer
// a million times less stiff than the top one brings it to 2.6e-7, a ratio of 1e10 to 4e-11
// (there the soft layer's reaction lies below the rounding of the stiff one's stresses and
// every contact node comes out released: zero load).
inline constexpr double kCholeskyNearSingular = 1.0e-9;

// Largest relative residual ||A x - b|| / ||b|| (largest magnitudes) of a Cholesky solution: a
// backward-stable factorisation in double precision leaves some 1e-16 times the condition
// number; a solution that misses its right-hand side by more has lost it to rounding (or to a
// breakdown of the factorisation).
inline constexpr double kResidualMax = 1.0e-6;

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
