#include "progon/sparse_solver.h"

#include <dlfcn.h>

extern "C" {
#include <cholmod.h>
#include <umfpack.h>
}

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "common/fatal.h"
#include "progon/factor_arena.h"
#include "progon/progon_internal.h"
#include "progon/solve_residual.h"
#include "progon/sparse_pattern.h"

namespace progon {
namespace {

// A process-wide thread setting of a library loaded with the solvers, held at one value for the
// life of the object and given back afterwards (a host of the library may use it itself). Named
// by its getter and setter; nothing is done where the library is not loaded.
class HeldSetting {
 public:
  HeldSetting(const char* getter, const char* setter, int value) : value_(value) {
    get_ = reinterpret_cast<Get>(dlsym(RTLD_DEFAULT, getter));
    set_ = reinterpret_cast<Set>(dlsym(RTLD_DEFAULT, setter));
    if (get_ == nullptr || set_ == nullptr) return;
    before_ = get_();
    if (before_ != value_) set_(value_);
  }
  ~HeldSetting() {
    if (get_ != nullptr && set_ != nullptr && before_ != value_) set_(before_);
  }
  HeldSetting(const HeldSetting&) = delete;
  HeldSetting& operator=(const HeldSetting&) = delete;

 private:
  using Get = int (*)();
  using Set = void (*)(int);
  Get get_ = nullptr;
  Set set_ = nullptr;
  int value_;
  int before_ = 0;
};

// CHOLMOD and UMFPACK run on the calling thread only, as the rest of both programs does: the
// BLAS under them on one thread (OpenBLAS would otherwise start a thread per core and sum in an
// order that depends on them), and CHOLMOD's OpenMP regions inactive (with more threads than
// cores they spent more time waiting for each other than working: two million futex calls in
// the 2x grid of the indentation example).
struct CallingThreadOnly {
  HeldSetting blas{"openblas_get_num_threads", "openblas_set_num_threads", 1};
  HeldSetting openMp{"omp_get_max_active_levels", "omp_set_max_active_levels", 0};
};

std::string EquationText(const Problem& problem, std::int32_t eq) {
  const EquationOwner owner = OwnerOf(problem, eq);
  return "equation " + std::to_string(eq) + " (unknown " + std::to_string(owner.unknown) +
         " of node " + std::to_string(owner.node) + ")";
}

constexpr std::string_view kHoldHint =
    ": a part of the grid that nothing holds, or a zero or negative modulus or viscosity";

}  // namespace

struct SparseSolver::Impl {
  Factorisation kind;
  std::optional<SparsePattern> pattern;
  std::vector<double> value;  // assembled matrix, in the places of pattern->rowIndex
  std::vector<double> rhs;    // assembled right-hand side
  std::vector<double> est, r;
  std::vector<std::int32_t> list;
  cholmod_common common{};
  cholmod_factor* factor = nullptr;  // Cholesky: ordering, symbolic and numeric factor
  void* symbolic = nullptr;          // LU: ordering and symbolic factorisation
  FactorArena arena;                 // LU: the memory of each factorisation and solve
  std::array<double, UMFPACK_CONTROL> control{};
  std::int32_t analyses = 0;
  std::int32_t factorisations = 0;

  explicit Impl(Factorisation k) : kind(k) {
    cholmod_start(&common);
    common.print = 0;  // the messages of a failure are this solver's own
    common.supernodal = CHOLMOD_SUPERNODAL;
    umfpack_di_defaults(control.data());
    // The velocity-pressure systems are symmetric in pattern with a zero pressure block: the
    // symmetric strategy orders A + A^T and prefers diagonal pivots where they are large enough.
    control[UMFPACK_STRATEGY] = UMFPACK_STRATEGY_SYMMETRIC;
  }
  ~Impl() {
    DropAnalysis();
    cholmod_finish(&common);
  }
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  void DropAnalysis() {
    if (factor != nullptr) cholmod_free_factor(&factor, &common);
    if (symbolic != nullptr) umfpack_di_free_symbolic(&symbolic);
  }

  void Assemble(const Problem& problem, const ElementRoutine& element, std::int32_t kform);
  cholmod_sparse MatrixView();
  void MakeDiagonalPositive();
  // Both return the factorisation's reciprocal condition estimate.
  double CholeskySolve(const Problem& problem, std::span<double> x);
  double LuSolve(std::span<double> x);
  [[noreturn]] void StopNotPositive(const Problem& problem);
  [[noreturn]] void StopSingular(const Problem& problem, double rcond);
};

// Clears the values and adds every element's matrix and right-hand side into their places.
void SparseSolver::Impl::Assemble(const Problem& problem, const ElementRoutine& element,
                                  std::int32_t kform) {
  const auto ncn = static_cast<std::size_t>(problem.ncn());
  const std::size_t square = ncn * ncn;
  value.assign(pattern->rowIndex.size(), 0.0);
  rhs.assign(static_cast<std::size_t>(problem.neq()), 0.0);
  est.resize(square);
  r.resize(ncn);
  list.resize(ncn);
  for (std::int32_t e = 1; e <= problem.nel; ++e) {
    ElemContrib(problem, element, e, list, kform, est, r);
    const std::int32_t* place = pattern->place.data() + static_cast<std::size_t>(e - 1) * square;
    for (std::size_t p = 0; p < square; ++p) {
      if (place[p] >= 0) value[static_cast<std::size_t>(place[p])] += est[p];
    }
    for (std::size_t k = 0; k < ncn; ++k) {
      rhs[static_cast<std::size_t>(std::abs(list[k]) - 1)] += r[k];
    }
  }
}

cholmod_sparse SparseSolver::Impl::MatrixView() {
  cholmod_sparse A{};
  A.nrow = A.ncol = static_cast<std::size_t>(pattern->neq);
  A.nzmax = value.size();
  A.p = pattern->colStart.data();
  A.i = pattern->rowIndex.data();
  A.x = value.data();
  A.stype = 1;  // symmetric, upper triangle stored
  A.itype = CHOLMOD_INT;
  A.xtype = CHOLMOD_REAL;
  A.dtype = CHOLMOD_DOUBLE;
  A.sorted = 1;
  A.packed = 1;
  return A;
}

void SparseSolver::Impl::StopNotPositive(const Problem& problem) {
  const auto* perm = static_cast<const int*>(factor->Perm);
  const auto column = static_cast<std::int32_t>(factor->minor);
  common::fatalStop("progon (sparse, CHOLMOD): the matrix is not positive definite at " +
                    EquationText(problem, perm[column] + 1) + std::string(kHoldHint));
}

// The equation of the smallest pivot of the supernodal factor, and a stop that names it.
void SparseSolver::Impl::StopSingular(const Problem& problem, double rcond) {
  const auto* super = static_cast<const int*>(factor->super);
  const auto* px = static_cast<const int*>(factor->px);
  const auto* pi = static_cast<const int*>(factor->pi);
  const auto* lx = static_cast<const double*>(factor->x);
  const auto* perm = static_cast<const int*>(factor->Perm);
  double smallest = INFINITY;
  int column = 0;
  for (std::size_t s = 0; s < factor->nsuper; ++s) {
    const int rows = pi[s + 1] - pi[s];
    for (int c = super[s]; c < super[s + 1]; ++c) {
      const int jj = c - super[s];
      const double d = std::fabs(lx[px[s] + jj + jj * rows]);
      if (d < smallest) {
        smallest = d;
        column = c;
      }
    }
  }
  common::fatalStop("progon (sparse, CHOLMOD): the matrix is singular (reciprocal condition " +
                    Scientific(rcond) + " below " + Scientific(kCholeskyRcondMin) +
                    "), smallest pivot at " + EquationText(problem, perm[column] + 1) +
                    std::string(kHoldHint));
}

// A stiffness assembled with the opposite sign (negative definite: the specified formulation of
// the indentation program writes -K) is factorised as its negative, with the right-hand side
// negated too; the sign is taken from the sum of the diagonal (the last entry of each column of
// the upper triangle).
void SparseSolver::Impl::MakeDiagonalPositive() {
  double trace = 0.0;
  for (std::size_t j = 0; j + 1 < pattern->colStart.size(); ++j) {
    trace += value[static_cast<std::size_t>(pattern->colStart[j + 1] - 1)];
  }
  if (trace >= 0.0) return;
  for (double& v : value) v = -v;
  for (double& v : rhs) v = -v;
}

double SparseSolver::Impl::CholeskySolve(const Problem& problem, std::span<double> x) {
  MakeDiagonalPositive();
  cholmod_sparse A = MatrixView();
  if (factor == nullptr) {
    factor = cholmod_analyze(&A, &common);
    if (factor == nullptr) {
      common::fatalStop("progon (sparse, CHOLMOD): the analysis failed (status " +
                        std::to_string(common.status) + ", out of memory?)");
    }
    ++analyses;
  }
  cholmod_factorize(&A, factor, &common);
  ++factorisations;
  if (common.status == CHOLMOD_NOT_POSDEF) StopNotPositive(problem);
  if (common.status < CHOLMOD_OK) {
    common::fatalStop("progon (sparse, CHOLMOD): the factorisation failed (status " +
                      std::to_string(common.status) + ", out of memory?)");
  }
  const double rcond = cholmod_rcond(factor, &common);
  if (!(rcond >= kCholeskyRcondMin)) StopSingular(problem, rcond);
  cholmod_dense b{};
  b.nrow = b.d = b.nzmax = rhs.size();
  b.ncol = 1;
  b.x = rhs.data();
  b.xtype = CHOLMOD_REAL;
  b.dtype = CHOLMOD_DOUBLE;
  cholmod_dense* solution = cholmod_solve(CHOLMOD_A, factor, &b, &common);
  if (solution == nullptr) common::fatalStop("progon (sparse, CHOLMOD): the solve failed");
  const auto* xs = static_cast<const double*>(solution->x);
  std::copy(xs, xs + rhs.size(), x.begin());
  cholmod_free_dense(&solution, &common);
  return rcond;
}

double SparseSolver::Impl::LuSolve(std::span<double> x) {
  const int n = pattern->neq;
  const int* Ap = pattern->colStart.data();
  const int* Ai = pattern->rowIndex.data();
  const double* Ax = value.data();
  std::array<double, UMFPACK_INFO> info{};
  const auto stop = [](const char* what, int status) {
    common::fatalStop(std::string("progon (sparse, UMFPACK): the ") + what + " failed (status " +
                      std::to_string(status) +
                      (status == UMFPACK_ERROR_out_of_memory ? ", out of memory)" : ")"));
  };
  if (symbolic == nullptr) {
    const int status =
        umfpack_di_symbolic(n, n, Ap, Ai, Ax, &symbolic, control.data(), info.data());
    if (status != UMFPACK_OK) stop("analysis", status);
    ++analyses;
  }
  // The numeric object lives from the factorisation to the end of the solve, in the arena.
  const FactorArena::Use use(arena);
  void* numeric = nullptr;
  int status = umfpack_di_numeric(Ap, Ai, Ax, symbolic, &numeric, control.data(), info.data());
  ++factorisations;
  if (status == UMFPACK_WARNING_singular_matrix) {
    umfpack_di_free_numeric(&numeric);
    common::fatalStop("progon (sparse, UMFPACK): the matrix is singular (reciprocal condition " +
                      Scientific(info[UMFPACK_RCOND]) + ")" + std::string(kHoldHint));
  }
  if (status != UMFPACK_OK) stop("factorisation", status);
  status = umfpack_di_solve(UMFPACK_A, Ap, Ai, Ax, x.data(), rhs.data(), numeric, control.data(),
                            info.data());
  umfpack_di_free_numeric(&numeric);
  if (status != UMFPACK_OK) stop("solve", status);
  return info[UMFPACK_RCOND];
}

SparseSolver::SparseSolver(Factorisation kind) : impl_(std::make_unique<Impl>(kind)) {}

SparseSolver::~SparseSolver() = default;

Factorisation SparseSolver::kind() const { return impl_->kind; }
std::int32_t SparseSolver::analyses() const { return impl_->analyses; }
std::int32_t SparseSolver::factorisations() const { return impl_->factorisations; }

void SparseSolver::Solve(Problem& problem, const ElementRoutine& element, std::int32_t kform) {
  Impl& s = *impl_;
  const std::int32_t neq = problem.neq();
  CheckSolutionVector(problem);
  if (!s.pattern || !PatternFits(*s.pattern, problem)) {
    s.DropAnalysis();
    s.pattern = BuildPattern(problem, kform,
                             s.kind == Factorisation::kCholesky ? PatternPart::kUpper
                                                                : PatternPart::kAll);
  }
  s.Assemble(problem, element, kform);
  const CallingThreadOnly serial;
  const std::span<double> x = problem.vpValueSlv.first(static_cast<std::size_t>(neq));
  const double rcond =
      s.kind == Factorisation::kCholesky ? s.CholeskySolve(problem, x) : s.LuSolve(x);
  if (problem.stopNearSingular && rcond < kSuspectRcond) {
    if (const double residual = RelativeResidual(problem, element, kform, x);
        !(residual <= kSparseResidualMax)) {
      StopNearSingular(std::string("sparse, ") +
                       (s.kind == Factorisation::kCholesky ? "CHOLMOD" : "UMFPACK") +
                       ": the solution misses the right-hand side by " + Scientific(residual) +
                       " of its largest entry, more than " + Scientific(kSparseResidualMax));
    }
  }
}

}  // namespace progon
