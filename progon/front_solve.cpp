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
#include "progon/column_update.h"
#include "progon/equation_store.h"
#include "progon/front_work.h"
#include "progon/pivot_search.h"
#include "progon/progon_internal.h"
#include "progon/solve_residual.h"

namespace progon {
namespace {

// Position of equation target among the count entries of a row or column list (signed equation
// numbers), count when it is not there. Runs of 16 entries are compared without a branch (one or
// two vector compares); an equation is in the list at most once, so the first hit is the
// position.
PROGON_VECTOR_CLONES std::int32_t findEquation(const std::int32_t* entries, std::int32_t count,
                                               std::int32_t target) {
  constexpr std::int32_t kRun = 16;
  std::int32_t p = 0;
  for (; p + kRun <= count; p += kRun) {
    std::int32_t hit = 0;
    for (std::int32_t i = 0; i < kRun; ++i) hit |= std::abs(entries[p + i]) == target;
    if (hit) break;
  }
  for (; p < count; ++p) {
    if (std::abs(entries[p]) == target) return p;
  }
  return count;
}

// Front position of equation |v| in a row or column list of count entries (holes of them
// eliminated, not yet squeezed out); a new one is appended. The entry takes the sign of v.
std::int32_t frontPosition(std::vector<std::int32_t>& lst, std::int32_t& count, std::int32_t holes,
                           std::int32_t nfront, std::int32_t v, std::int32_t e) {
  const std::int32_t p = findEquation(lst.data(), count, std::abs(v));
  if (p < count) {
    lst[static_cast<std::size_t>(p)] = v;
    return p;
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
  std::int32_t* __restrict mask = w.search.rowMask.data();
  const std::int32_t* __restrict lrow = w.lrow.data();
  const std::int32_t n = w.nrow - 1;
  for (std::int32_t i = 0; i < p.pr; ++i) mask[i] = lrow[i] < 0 ? -1 : 0;
  for (std::int32_t i = p.pr; i < n; ++i) mask[i] = lrow[i + 1] < 0 ? -1 : 0;
  mask[n] = 0;
}

// v[0..n) divided by d, in vectors as wide as the processor has.
PROGON_VECTOR_CLONES void divideBy(double* __restrict v, std::int32_t n, double d) {
  for (std::int32_t j = 0; j < n; ++j) v[j] /= d;
}

// Subtracts b*f[i] from the right-hand side of the equation of every row i < n but the pivot
// rows r1 < r2 (r2 = n: one pivot row).
void reduceRightHandSide(std::span<double> vpValueSlv, const std::int32_t* lrow, std::int32_t n,
                         std::int32_t r1, std::int32_t r2, double b, const double* f) {
  const auto reduce = [&](std::int32_t from, std::int32_t to) {
    for (std::int32_t i = from; i < to; ++i) common::At1(vpValueSlv, std::abs(lrow[i])) -= b * f[i];
  };
  reduce(0, r1);
  reduce(r1 + 1, r2);
  reduce(r2 + 1, n);
}

// The pivot row divided by the pivot, in double precision (1 at the pivot column).
void dividePivotRow(FrontWork& w, const Pivot& p) {
  double* __restrict prow = w.prow.data();
  const float* __restrict pivotRow = w.eq.data() + p.pr;
  const std::size_t ld = w.width();
  const double piv = p.piv;
  const std::int32_t ncol = w.ncol;
  for (std::int32_t j = 0; j < ncol; ++j)
    prow[j] = static_cast<double>(pivotRow[ld * static_cast<std::size_t>(j)]);
  divideBy(prow, ncol, piv);
  prow[p.pc] = 1.0;
}

// The pivot column widened to double precision (fpiv); whether all its entries are finite.
bool widenPivotColumn(FrontWork& w, const Pivot& p) {
  const float* __restrict pivotColumn = w.column(p.pc);
  double* __restrict f = w.fpiv.data();
  bool nonFinite = false;
  for (std::int32_t i = 0; i < w.nrow; ++i) {
    f[i] = static_cast<double>(pivotColumn[i]);
    nonFinite |= !std::isfinite(pivotColumn[i]);
  }
  return !nonFinite;
}

// Updates every column but the pivot column and squeezes out the pivot row and column; a fully
// summed column gets its pivot key as it is updated (rows counted after the squeeze). A column
// whose pivot row entry is zero keeps its entries (x - f*0 is x for a finite pivot column, and
// the front never holds -0) and only moves. The last row before the squeeze is cleared in each
// column while the column is at hand.
void updateFront(FrontWork& w, const Pivot& p, bool finiteColumn) {
  const std::int32_t n = w.nrow - 1;  // rows after the squeeze
  const std::int32_t pr = p.pr, pc = p.pc, ncol = w.ncol;
  const std::int32_t below = n - pr;
  const double* f = w.fpiv.data();
  const double* prow = w.prow.data();
  const std::int32_t* lcol = w.lcol.data();
  const std::int32_t* mask = w.search.rowMask.data();
  std::int32_t* columnKey = w.search.columnKey.data();
  float* eq = w.eq.data();
  const std::size_t ld = w.width();
#ifdef PROGON_WIDE_COLUMNS
  const bool wide = wideColumns();
#endif
  const auto bytes = [](std::int32_t count) {
    return sizeof(float) * static_cast<std::size_t>(count);
  };
  for (std::int32_t j = 0; j < ncol; ++j) {
    if (j == pc) continue;
    const double pj = prow[j];
    const bool keyed = lcol[j] < 0;
    float* col = eq + ld * static_cast<std::size_t>(j);
    float* to = j < pc ? col : col - ld;
    std::int32_t key = -1;
    if (pj == 0.0 && finiteColumn) {
      if (j < pc) {
        std::memmove(col + pr, col + pr + 1, bytes(below));
      } else {
        std::memcpy(to, col, bytes(pr));
        std::memcpy(to + pr, col + pr + 1, bytes(below));
      }
      if (keyed) key = ColumnPivotKey(to, mask, n);
#ifdef PROGON_WIDE_COLUMNS
    } else if (wide) {
      key = keyed ? updateColumnWide<true>(to, col, f, pj, mask, pr, n)
                  : updateColumnWide<false>(to, col, f, pj, mask, pr, n);
#endif
    } else if (j < pc) {
      key = keyed ? updateLeftColumn<true>(col, f, pj, mask, pr, n)
                  : updateLeftColumn<false>(col, f, pj, mask, pr, n);
    } else {
      key = keyed ? updateRightColumn<true>(to, col, f, pj, mask, pr, n)
                  : updateRightColumn<false>(to, col, f, pj, mask, pr, n);
    }
    to[n] = 0.0f;
    columnKey[j < pc ? j : j - 1] = key;
  }
}

// Removes the entry at position p of a list of count entries.
void squeezeOut(std::vector<std::int32_t>& lst, std::int32_t p, std::int32_t count) {
  std::copy(lst.begin() + p + 1, lst.begin() + count, lst.begin() + p);
  lst[static_cast<std::size_t>(count - 1)] = 0;
}

// Eliminates the pivot's equation from the front and hands it to the equation store.
void eliminate(FrontWork& w, const Pivot& p, std::span<double> vpValueSlv, EquationStore& store) {
  const std::int32_t ieq = std::abs(w.lrow[static_cast<std::size_t>(p.pr)]);
  double& rhs = common::At1(vpValueSlv, ieq);
  rhs /= p.piv;
  const double bp = rhs;
  dividePivotRow(w, p);
  const bool finiteColumn = widenPivotColumn(w, p);
  markRowsAfter(w, p);
  updateFront(w, p, finiteColumn);
  reduceRightHandSide(vpValueSlv, w.lrow.data(), w.nrow, p.pr, w.nrow, bp, w.fpiv.data());
  const auto n = static_cast<std::size_t>(w.ncol);
  StoreEquation(store, std::span(w.lcol).first(n), std::span(w.prow).first(n), ieq, p.pc + 1);
  std::fill_n(w.column(w.ncol - 1), w.nrow, 0.0f);
  squeezeOut(w.lcol, p.pc, w.ncol--);
  squeezeOut(w.lrow, p.pr, w.nrow--);
}

#ifdef PROGON_WIDE_COLUMNS
// Whether the second pivot of a pair (row pr after the first squeeze, column slot before it),
// chosen from the front after the first pivot (fully summed columns updated in place, their rows
// squeezed), is the one of the full rescan over that front (checked in the builds with
// assertions).
[[maybe_unused]] bool rescanAgreesAfter(FrontWork& w, const Pivot& first, std::int32_t slot,
                                        std::int32_t pr) {
  std::int32_t nfc = 0, nfr = 0;
  for (std::int32_t j = 0; j < w.ncol; ++j) {
    if (j != first.pc && w.lcol[static_cast<std::size_t>(j)] < 0)
      w.fcol[static_cast<std::size_t>(nfc++)] = j;
  }
  for (std::int32_t i = 0; i + 1 < w.nrow; ++i) {
    if (w.search.rowMask[static_cast<std::size_t>(i)] < 0)
      w.frow[static_cast<std::size_t>(nfr++)] = i;
  }
  const Pivot q = ChoosePivot(w.eq, static_cast<std::int32_t>(w.width()),
                              std::span(w.fcol).first(static_cast<std::size_t>(nfc)),
                              std::span(w.frow).first(static_cast<std::size_t>(nfr)));
  return q.pr == pr && q.pc == slot;
}

// Eliminates the pivot p and the pivot that follows it in one pass over the front, with the
// numbers of two one-pivot steps: the fully summed columns are updated by p first (in place, rows
// squeezed) so that the second pivot can be chosen from their keys by the same rule; its row is
// formed from the first pivot's update, and every other column then receives both updates on
// its way to its place. Equations, right-hand side and front end as after two steps.
void eliminatePair(FrontWork& w, const Pivot& p, std::span<double> vpValueSlv,
                   EquationStore& store) {
  const std::int32_t ieq = std::abs(w.lrow[static_cast<std::size_t>(p.pr)]);
  double& rhs = common::At1(vpValueSlv, ieq);
  rhs /= p.piv;
  const double bp = rhs;
  dividePivotRow(w, p);
  widenPivotColumn(w, p);
  markRowsAfter(w, p);
  const std::int32_t nrow = w.nrow, ncol = w.ncol;
  const std::int32_t n1 = nrow - 1;  // rows after the first squeeze
  const std::size_t ld = w.width();
  float* eq = w.eq.data();
  const auto column = [eq, ld](std::int32_t j) { return eq + ld * static_cast<std::size_t>(j); };
  const double* f1 = w.fpiv.data();
  const double* prow = w.prow.data();
  const std::int32_t* lcol = w.lcol.data();
  const std::int32_t* lrow = w.lrow.data();
  std::int32_t* mask = w.search.rowMask.data();
  std::int32_t* columnKey = w.search.columnKey.data();
  // The fully summed columns after the first pivot, where they stand; keys by slot.
  for (std::int32_t j = 0; j < ncol; ++j) {
    if (j == p.pc || lcol[j] >= 0) continue;
    float* col = column(j);
    columnKey[j] = updateColumnWide<true>(col, col, f1, prow[j], mask, p.pr, n1);
    col[n1] = 0.0f;
  }
  reduceRightHandSide(vpValueSlv, lrow, nrow, p.pr, nrow, bp, f1);
  StoreEquation(store, std::span(w.lcol).first(static_cast<std::size_t>(ncol)),
                std::span(w.prow).first(static_cast<std::size_t>(ncol)), ieq, p.pc + 1);
  // The second pivot by the rule of ChooseByKeys (slot: its column's slot before the squeeze).
  std::int32_t bestKey = -1, slot = -1;
  for (std::int32_t j = 0; j < ncol; ++j) {
    if (j != p.pc && lcol[j] < 0 && columnKey[j] >= 0 && columnKey[j] >= bestKey) {
      bestKey = columnKey[j];
      slot = j;
    }
  }
  if (slot < 0) common::fatalStop("PIVOT=0");
  const float* col2 = column(slot);
  std::int32_t pr2 = n1 - 1;
  while (mask[pr2] == 0 || MagnitudeKey(col2[pr2]) != bestKey) --pr2;
  assert(rescanAgreesAfter(w, p, slot, pr2));
  const float piv2 = col2[pr2];
  if (std::fabs(static_cast<double>(piv2)) < kPivotMin) common::fatalStop("PIVOT=0");
  w.pivots.Take(piv2);
  const std::int32_t pc2 = slot - (slot > p.pc ? 1 : 0);  // its column after the first squeeze
  const std::int32_t r2 = pr2 + (pr2 >= p.pr ? 1 : 0);    // its row before the first squeeze
  // Its row after the first update, divided by the pivot.
  double* prow2 = w.prowNext.data();
  for (std::int32_t j = 0; j < ncol; ++j) {
    if (j == p.pc) continue;
    const float* col = column(j);
    const float x = lcol[j] < 0 ? col[pr2] : updatedEntry(col[r2], f1[r2], prow[j]);
    prow2[j - (j > p.pc ? 1 : 0)] = static_cast<double>(x);
  }
  divideBy(prow2, ncol - 1, static_cast<double>(piv2));
  prow2[pc2] = 1.0;
  // Its column, in the rows after the first squeeze (f2) and before it (g2).
  double* f2 = w.fpivNext.data();
  double* g2 = w.fpivNextBefore.data();
  for (std::int32_t i = 0; i < n1; ++i) f2[i] = static_cast<double>(col2[i]);
  std::copy_n(f2, p.pr, g2);
  g2[p.pr] = 0.0;
  std::copy(f2 + p.pr, f2 + n1, g2 + p.pr + 1);
  const std::int32_t ieq2 = std::abs(lrow[r2]);
  double& rhs2 = common::At1(vpValueSlv, ieq2);
  rhs2 /= static_cast<double>(piv2);
  const double bp2 = rhs2;
  const std::int32_t lo = std::min(p.pr, r2), hi = std::max(p.pr, r2);
  reduceRightHandSide(vpValueSlv, lrow, nrow, lo, hi, bp2, g2);
  // Candidate rows after both squeezes.
  for (std::int32_t i = pr2; i + 1 < n1; ++i) mask[i] = mask[i + 1];
  mask[n1 - 1] = 0;
  // Every other column to its place, updated by both pivots.
  const std::int32_t n2 = nrow - 2;
  for (std::int32_t j = 0; j < ncol; ++j) {
    if (j == p.pc || j == slot) continue;
    const std::int32_t j1 = j - (j > p.pc ? 1 : 0);
    const std::int32_t j2 = j1 - (j1 > pc2 ? 1 : 0);
    float* col = column(j);
    float* to = column(j2);
    std::int32_t key = -1;
    if (lcol[j] < 0) {
      key = updateColumnWide<true>(to, col, f2, prow2[j1], mask, pr2, n2);
    } else {
      updatePairWide(to, col, f1, g2, prow[j], prow2[j1], lo, hi, n2);
    }
    to[n2] = 0.0f;
    to[n2 + 1] = 0.0f;
    columnKey[j2] = key;
  }
  std::fill_n(column(ncol - 2), nrow, 0.0f);
  std::fill_n(column(ncol - 1), nrow, 0.0f);
  squeezeOut(w.lcol, p.pc, w.ncol--);
  squeezeOut(w.lrow, p.pr, w.nrow--);
  StoreEquation(store, std::span(w.lcol).first(static_cast<std::size_t>(w.ncol)),
                std::span(w.prowNext).first(static_cast<std::size_t>(w.ncol)), ieq2, pc2 + 1);
  squeezeOut(w.lcol, pc2, w.ncol--);
  squeezeOut(w.lrow, pr2, w.nrow--);
}
#endif

// The one equation left after all elements (in the first row and column slots not eliminated):
// its pivot must not vanish (silent stop if it does).
void lastEquation(FrontWork& w, std::span<double> vpValueSlv, EquationStore& store) {
  std::size_t r = 0, c = 0;
  while (w.lrow[r] == 0) ++r;
  while (w.lcol[c] == 0) ++c;
  const std::int32_t ieq = std::abs(w.lrow[r]);
  const float piv = w.column(static_cast<std::int32_t>(c))[r];
  if (std::fabs(static_cast<double>(piv)) < kPivotMin) common::fatalStop("");
  w.pivots.Take(piv);
  common::At1(vpValueSlv, ieq) /= static_cast<double>(piv);
  w.prow[0] = 1.0;
  StoreEquation(store, std::span(w.lcol).subspan(c, 1), std::span(w.prow).first(1), ieq, 1);
}

// Fully summed (negative) entries among the first count of a row or column list.
std::int32_t countFullySummed(const std::vector<std::int32_t>& lst, std::int32_t count) {
  return static_cast<std::int32_t>(
      std::count_if(lst.begin(), lst.begin() + count, [](std::int32_t v) { return v < 0; }));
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

// The elimination loop of EliminationLoop; with a pair step (not null), a pivot that the loop
// would follow at once by another is eliminated together with it.
bool eliminationLoop(FrontWork& w, std::int32_t e, std::int32_t nel, std::int32_t nfill,
                     std::span<double> vpValueSlv, EquationStore& store, PivotStep eliminate,
                     PivotStep pair) {
  for (;;) {
    if (e == nel && w.liveRows() == 1) {
      lastEquation(w, vpValueSlv, store);
      return true;
    }
    const std::int32_t fullCols = countFullySummed(w.lcol, w.ncol);
    const std::int32_t fullRows = countFullySummed(w.lrow, w.nrow);
    if (fullCols == 0 || fullRows == 0) {
      if (e == nel)
        common::fatalStop("progon: no fully summed equation left after the last element");
      return false;
    }
    if (!w.search.current) ScanPivotKeys(w);
    const Pivot p = ChooseByKeys(w);
    assert(rescanAgrees(w, p));
    if (std::fabs(static_cast<double>(p.piv)) < kPivotMin) common::fatalStop("PIVOT=0");
    w.pivots.Take(p.piv);
    // After this pivot the loop goes on to the next at once when fully summed rows and columns
    // remain, the front stays above nfill rows or all elements are in, and more than the last
    // equation is left.
    const std::int32_t rowsAfter = w.liveRows() - 1;
    const bool next =
        fullCols > 1 && fullRows > 1 && rowsAfter >= 2 && (rowsAfter > nfill || e == nel);
    (pair != nullptr && next ? pair : eliminate)(w, p, vpValueSlv, store);
    if (w.liveRows() > nfill) continue;
    if (e < nel) return false;
  }
}

// The pair step where the processor has the vectors it is written for.
PivotStep pairStep() {
#ifdef PROGON_WIDE_COLUMNS
  if (wideColumns()) return eliminatePair;
#endif
  return nullptr;
}

}  // namespace

bool EliminationLoop(FrontWork& w, std::int32_t e, std::int32_t nel, std::int32_t nfill,
                     std::span<double> vpValueSlv, EquationStore& store, PivotStep eliminate) {
  return eliminationLoop(w, e, nel, nfill, vpValueSlv, store, eliminate, nullptr);
}

PROGON_VECTOR_CLONES void UpdateInPlace(float* __restrict x, const double* __restrict f, double p,
                                        std::int32_t n) {
  for (std::int32_t i = 0; i < n; ++i) x[i] = updatedEntry(x[i], f[i], p);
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
  CheckSolutionVector(problem);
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
    const bool done =
        blocked ? BlockedEliminationLoop(w, e, problem.nel, sizes.nfill, vp, store)
                : eliminationLoop(w, e, problem.nel, sizes.nfill, vp, store, eliminate, pairStep());
    if (done) break;
  }
  BackSubstitution(store, w.xsol, vp);
  w.istor = std::move(store.istor);
  w.astor = std::move(store.astor);
  if (problem.stopNearSingular && w.pivots.Ratio() < kSuspectRcond) {
    if (const double residual = RelativeResidual(problem, element, kform, vp);
        !(residual <= kFrontalResidualMax)) {
      StopNearSingular("frontal solution: the solution misses the right-hand side by " +
                       Scientific(residual) + " of its largest entry, more than " +
                       Scientific(kFrontalResidualMax));
    }
  }
}

}  // namespace progon
