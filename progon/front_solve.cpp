// Front assembly and elimination with full pivoting among fully summed rows and columns.

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "common/fatal.h"
#include "progon/equation_store.h"
#include "progon/front_work.h"
#include "progon/pivot_search.h"
#include "progon/progon_internal.h"

namespace progon {
namespace {

// The update of one front column moved one place left, x - f*p formed in double and stored in
// single precision. With UpdateInPlace this loop carries almost all the work of a one-pivot
// solve; the clones let both use the wider vector units where the processor has them (same
// results: no contraction, same operations).
PROGON_VECTOR_CLONES void updateInto(float* __restrict to, const float* __restrict x,
                                     const double* __restrict f, double p, std::int32_t n) {
  for (std::int32_t i = 0; i < n; ++i) {
    to[i] = static_cast<float>(static_cast<double>(x[i]) - f[i] * p);
  }
}

// Front position of equation |v| in a row or column list of count entries (holes of them
// eliminated, not yet squeezed out); a new one is appended. The entry takes the sign of v.
std::int32_t frontPosition(std::vector<std::int32_t>& lst, std::int32_t& count,
                           std::int32_t holes, std::int32_t nfront, std::int32_t v,
                           std::int32_t e) {
  const std::int32_t target = std::abs(v);
  // Runs of 16 entries are compared without a branch (vector compares); an equation is in the
  // list at most once, so the first hit is the position.
  constexpr std::int32_t kRun = 16;
  const std::int32_t* entries = lst.data();
  std::int32_t p = 0;
  for (; p + kRun <= count; p += kRun) {
    std::int32_t hit = 0;
    for (std::int32_t i = 0; i < kRun; ++i) hit |= std::abs(entries[p + i]) == target;
    if (hit) break;
  }
  for (; p < count; ++p) {
    if (std::abs(lst[static_cast<std::size_t>(p)]) == target) {
      lst[static_cast<std::size_t>(p)] = v;
      return p;
    }
  }
  if (count - holes == nfront || count == std::ssize(lst)) {
    common::fatalStop("progon: the front overflows its " + std::to_string(nfront) +
                      " places at element " + std::to_string(e));
  }
  lst[static_cast<std::size_t>(count)] = v;
  return count++;
}

// Marks the candidate rows of the front as it will be once the pivot row is squeezed out.
void markRowsAfter(FrontWork& w, const Pivot& p) {
  std::int32_t* mask = w.search.rowMask.data();
  for (std::int32_t i = 0; i + 1 < w.nrow; ++i) {
    mask[i] = w.lrow[static_cast<std::size_t>(i < p.pr ? i : i + 1)] < 0 ? -1 : 0;
  }
  mask[w.nrow - 1] = 0;
}

// Updates every column but the pivot column and squeezes out the pivot row and column; a fully
// summed column gets its pivot key as it is updated (rows counted after the squeeze). A column
// whose pivot row entry is zero keeps its entries (x - f*0 is x for a finite pivot column, and
// the front never holds -0) and only moves.
void updateFront(FrontWork& w, const Pivot& p, bool finiteColumn) {
  const std::int32_t below = w.nrow - p.pr - 1;
  const double* f = w.fpiv.data();
  const std::int32_t* mask = w.search.rowMask.data();
  const auto bytes = [](std::int32_t n) { return sizeof(float) * static_cast<std::size_t>(n); };
  for (std::int32_t j = 0; j < w.ncol; ++j) {
    if (j == p.pc) continue;
    const double pj = w.prow[static_cast<std::size_t>(j)];
    const bool unchanged = pj == 0.0 && finiteColumn;
    float* col = w.column(j);
    float* to = col;
    if (j < p.pc) {
      if (!unchanged) {
        UpdateInPlace(col, f, pj, p.pr);
        UpdateInPlace(col + p.pr + 1, f + p.pr + 1, pj, below);
      }
      std::memmove(col + p.pr, col + p.pr + 1, bytes(below));
    } else {
      to = w.column(j - 1);
      if (unchanged) {
        std::memcpy(to, col, bytes(p.pr));
        std::memcpy(to + p.pr, col + p.pr + 1, bytes(below));
      } else {
        updateInto(to, col, f, pj, p.pr);
        updateInto(to + p.pr, col + p.pr + 1, f + p.pr + 1, pj, below);
      }
    }
    w.search.columnKey[static_cast<std::size_t>(j < p.pc ? j : j - 1)] =
        w.lcol[static_cast<std::size_t>(j)] < 0 ? ColumnPivotKey(to, mask, w.nrow - 1) : -1;
  }
}

// Removes the entry at position p of a list of count entries.
void squeezeOut(std::vector<std::int32_t>& lst, std::int32_t p, std::int32_t count) {
  std::copy(lst.begin() + p + 1, lst.begin() + count, lst.begin() + p);
  lst[static_cast<std::size_t>(count - 1)] = 0;
}

// Eliminates the pivot's equation from the front and hands it to the equation store.
void eliminate(FrontWork& w, const Pivot& p, std::span<double> vpValueSlv, EquationStore& store) {
  const double piv = p.piv;
  const float* pivotRow = w.eq.data() + p.pr;
  for (std::int32_t j = 0; j < w.ncol; ++j) {
    w.prow[static_cast<std::size_t>(j)] =
        static_cast<double>(pivotRow[static_cast<std::size_t>(j) * w.width()]) / piv;
  }
  w.prow[static_cast<std::size_t>(p.pc)] = 1.0;
  const std::int32_t ieq = std::abs(w.lrow[static_cast<std::size_t>(p.pr)]);
  double& rhs = common::At1(vpValueSlv, ieq);
  rhs /= piv;
  const double bp = rhs;
  const float* pivotColumn = w.column(p.pc);
  bool finiteColumn = true;
  for (std::int32_t i = 0; i < w.nrow; ++i) {
    w.fpiv[static_cast<std::size_t>(i)] = static_cast<double>(pivotColumn[i]);
    finiteColumn = finiteColumn && std::isfinite(pivotColumn[i]);
  }
  markRowsAfter(w, p);
  updateFront(w, p, finiteColumn);
  for (std::int32_t i = 0; i < w.nrow; ++i) {
    if (i == p.pr) continue;
    common::At1(vpValueSlv, std::abs(w.lrow[static_cast<std::size_t>(i)])) -=
        bp * w.fpiv[static_cast<std::size_t>(i)];
  }
  const auto n = static_cast<std::size_t>(w.ncol);
  StoreEquation(store, std::span(w.lcol).first(n), std::span(w.prow).first(n), ieq, p.pc + 1);
  std::fill_n(w.column(w.ncol - 1), w.nrow, 0.0f);
  for (std::int32_t j = 0; j < w.ncol; ++j) w.column(j)[w.nrow - 1] = 0.0f;
  squeezeOut(w.lcol, p.pc, w.ncol--);
  squeezeOut(w.lrow, p.pr, w.nrow--);
}

// The one equation left after all elements (in the first row and column slots not eliminated):
// its pivot must not vanish (silent stop if it does).
void lastEquation(FrontWork& w, std::span<double> vpValueSlv, EquationStore& store) {
  std::size_t r = 0, c = 0;
  while (w.lrow[r] == 0) ++r;
  while (w.lcol[c] == 0) ++c;
  const std::int32_t ieq = std::abs(w.lrow[r]);
  const float piv = w.column(static_cast<std::int32_t>(c))[r];
  if (std::fabs(static_cast<double>(piv)) < kPivotMin) common::fatalStop("");
  common::At1(vpValueSlv, ieq) /= static_cast<double>(piv);
  w.prow[0] = 1.0;
  StoreEquation(store, std::span(w.lcol).subspan(c, 1), std::span(w.prow).first(1), ieq, 1);
}

// Fully summed (negative) entries among the first count of a row or column list.
std::int32_t countFullySummed(const std::vector<std::int32_t>& lst, std::int32_t count) {
  return static_cast<std::int32_t>(std::count_if(lst.begin(), lst.begin() + count,
                                                 [](std::int32_t v) { return v < 0; }));
}

// Whether the pivot p is the one of the full rescan over the fully summed rows and columns
// (checked in the builds with assertions).
[[maybe_unused]] bool rescanAgrees(FrontWork& w, const Pivot& p) {
  const std::int32_t nfc = FullySummed(w.lcol, w.ncol, w.fcol);
  const std::int32_t nfr = FullySummed(w.lrow, w.nrow, w.frow);
  const Pivot q = ChoosePivot(w.eq, static_cast<std::int32_t>(w.width()),
                              std::span(w.fcol).first(static_cast<std::size_t>(nfc)),
                              std::span(w.frow).first(static_cast<std::size_t>(nfr)));
  return p.pr == q.pr && p.pc == q.pc;
}

}  // namespace

bool EliminationLoop(FrontWork& w, std::int32_t e, std::int32_t nel, std::int32_t nfill,
                     std::span<double> vpValueSlv, EquationStore& store, PivotStep eliminate) {
  for (;;) {
    if (e == nel && w.liveRows() == 1) {
      lastEquation(w, vpValueSlv, store);
      return true;
    }
    if (countFullySummed(w.lcol, w.ncol) == 0 || countFullySummed(w.lrow, w.nrow) == 0) {
      if (e == nel)
        common::fatalStop("progon: no fully summed equation left after the last element");
      return false;
    }
    if (!w.search.current) ScanPivotKeys(w);
    const Pivot p = ChooseByKeys(w);
    assert(rescanAgrees(w, p));
    if (std::fabs(static_cast<double>(p.piv)) < kPivotMin) common::fatalStop("PIVOT=0");
    eliminate(w, p, vpValueSlv, store);
    if (w.liveRows() > nfill) continue;
    if (e < nel) return false;
  }
}

PROGON_VECTOR_CLONES void UpdateInPlace(float* __restrict x, const double* __restrict f, double p,
                                        std::int32_t n) {
  for (std::int32_t i = 0; i < n; ++i) {
    x[i] = static_cast<float>(static_cast<double>(x[i]) - f[i] * p);
  }
}

void AssembleElement(FrontWork& w, std::int32_t e, std::span<double> vpValueSlv) {
  w.search.current = false;  // rows and columns enter and become fully summed
  const auto ncn = static_cast<std::int32_t>(w.list.size());
  for (std::int32_t k = 0; k < ncn; ++k) {
    const std::int32_t v = w.list[static_cast<std::size_t>(k)];
    w.kcol[static_cast<std::size_t>(k)] = frontPosition(w.lcol, w.ncol, w.nholes, w.nfront, v, e);
    w.krow[static_cast<std::size_t>(k)] = frontPosition(w.lrow, w.nrow, w.nholes, w.nfront, v, e);
    common::At1(vpValueSlv, std::abs(v)) += w.r[static_cast<std::size_t>(k)];
  }
  for (std::int32_t l = 0; l < ncn; ++l) {
    float* col = w.column(w.kcol[static_cast<std::size_t>(l)]);
    const double* estl = w.est.data() + static_cast<std::size_t>(l) * static_cast<std::size_t>(ncn);
    for (std::int32_t k = 0; k < ncn; ++k) {
      if (estl[k] == 0.0) continue;
      float& entry = col[w.krow[static_cast<std::size_t>(k)]];
      entry = static_cast<float>(static_cast<double>(entry) + estl[k]);
    }
  }
}

std::int32_t FullySummed(const std::vector<std::int32_t>& lst, std::int32_t count,
                         std::vector<std::int32_t>& positions) {
  std::int32_t found = 0;
  for (std::int32_t p = 0; p < count; ++p) {
    if (lst[static_cast<std::size_t>(p)] < 0) positions[static_cast<std::size_t>(found++)] = p;
  }
  return found;
}

void ElemDofList(std::span<std::int32_t> list, const Problem& problem, std::int32_t e,
                 std::int32_t /*kform*/) {
  std::fill(list.begin(), list.end(), 0);
  const std::int32_t nnel = problem.nnel;
  for (std::int32_t s = 1; s <= nnel; ++s) {
    const std::int32_t c = ElnodView(problem)(s, e);
    const std::int32_t sign = c < 0 ? -1 : 1;
    list[static_cast<std::size_t>(s - 1)] = c;
    list[static_cast<std::size_t>(nnel + s - 1)] = c + problem.nnod * sign;
    if (s <= problem.ncel)
      list[static_cast<std::size_t>(2 * nnel + s - 1)] = c + 2 * problem.nnod * sign;
  }
}

void ElemContrib(const Problem& problem, const ElementRoutine& element, std::int32_t e,
                 std::span<std::int32_t> list, std::int32_t kform, std::span<double> est,
                 std::span<double> r) {
  std::fill(r.begin(), r.end(), 0.0);
  std::fill(est.begin(), est.end(), 0.0);
  ElemDofList(list, problem, e, kform);
  element(e, est, r, static_cast<std::int32_t>(list.size()));
}

void FrontSolve(Problem& problem, const ElementRoutine& element, const Sizes& sizes,
                std::int32_t kform, ScratchFile* scratch) {
  const std::int32_t neq = problem.neq();
  if (std::ssize(problem.vpValueSlv) < neq) {
    common::fatalStop("progon: the solution vector holds " +
                      std::to_string(problem.vpValueSlv.size()) + " entries, " +
                      std::to_string(neq) + " expected");
  }
  if (sizes.nfront < 1) common::fatalStop("progon: no front to solve in");
  const auto ncn = static_cast<std::size_t>(problem.ncn());
  // One set per thread, so that solves on different threads never share a front.
  static thread_local FrontWork w;
  const bool blocked =
      problem.update == UpdatePath::Blocked ||
      (problem.update == UpdatePath::ByFrontWidth && sizes.nfront >= kBlockedFrontMin);
  // The blocked path squeezes out its eliminated rows and columns only once per block.
  w.prepare(sizes, ncn, static_cast<std::size_t>(neq),
            blocked ? static_cast<std::size_t>(kBlockPivots) : 0);
  if (blocked) w.pending.prepare(w.width());
  EquationStore store;
  store.istor = std::move(w.istor);
  store.astor = std::move(w.astor);
  store.scratch = scratch;
  const std::span<double> vp = problem.vpValueSlv.first(static_cast<std::size_t>(neq));
  std::fill(vp.begin(), vp.end(), 0.0);
  for (std::int32_t e = 1;; ++e) {
    ElemContrib(problem, element, e, w.list, kform, w.est, w.r);
    AssembleElement(w, e, vp);
    if (e < problem.nel && w.liveRows() <= sizes.nfill) continue;
    const bool done = blocked
                          ? BlockedEliminationLoop(w, e, problem.nel, sizes.nfill, vp, store)
                          : EliminationLoop(w, e, problem.nel, sizes.nfill, vp, store, eliminate);
    if (done) break;
  }
  BackSubstitution(store, w.xsol, vp);
  w.istor = std::move(store.istor);
  w.astor = std::move(store.astor);
}

}  // namespace progon
