// Elimination with a blocked update of the front.
//
// The pivot search only ever looks at the fully summed rows and columns, and a pivot only needs
// its own row and column. Those are kept current: a row or column receives every pending update
// when it becomes fully summed, and from then on each pivot's update at once. The rest of the
// front (rows and columns that are not yet fully summed) receives the updates of up to
// kBlockPivots pivots together, a band of columns at a time: the products of the pending pivot
// columns and rows are summed in double precision, pivot by pivot in pivot order, and each entry
// is rounded to single precision once. A column or row brought up to date on its own gets its
// sums from the same kernel (PendingSums), so an entry's bits do not depend on which of the
// three received its pending updates. Assembly only adds into the front, so an entry may take element contributions
// while updates are still pending for it. Eliminated rows and columns stay in their slots until
// the pending updates are applied, and are squeezed out then; the slot order is the order of the
// row and column lists, so the pivot choice (ties included) and the stored equations are those
// of the one-pivot elimination.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "common/fatal.h"
#include "common/one_based.h"
#include "progon/equation_store.h"
#include "progon/front_work.h"
#include "progon/pending_sums.h"
#include "progon/pivot_search.h"
#include "progon/progon_internal.h"

namespace progon {
namespace {

std::size_t at(std::int32_t i) { return static_cast<std::size_t>(i); }

// x - s formed in double and stored in single precision: one rounding for all the pending
// updates of an entry (s = 0 leaves x as it is).
PROGON_VECTOR_CLONES void subtractSums(float* __restrict x, const double* __restrict s,
                                       std::int32_t n) {
  for (std::int32_t i = 0; i < n; ++i) {
    x[i] = static_cast<float>(static_cast<double>(x[i]) - s[i]);
  }
}

// Row i of the pending pivot columns and column j of the pending pivot rows (both strided by
// the slot count).
double* pendingColumnRow(FrontWork& w, std::int32_t i) { return w.pending.lpiv.data() + at(i); }
double* pendingRowColumn(FrontWork& w, std::int32_t j) { return w.pending.upiv.data() + at(j); }

// Gives column j the pending updates of the rows not fully summed (the pending pivot columns are
// zero in the fully summed and eliminated rows), after which it stays current.
void refreshColumn(FrontWork& w, std::int32_t j) {
  PendingUpdates& u = w.pending;
  double* y = u.sum.data();
  PendingSums(y, w.width(), u.lpiv.data(), pendingRowColumn(w, j), w.width(), w.nrow, 1, u.count);
  subtractSums(w.column(j), y, w.nrow);
  for (std::int32_t q = 0; q < u.count; ++q) pendingRowColumn(w, j)[at(q) * w.width()] = 0.0;
}

// Gives row i the pending updates of the columns not fully summed, after which it stays current.
// Its sums are those of the column form with the factors of each product swapped.
void refreshRow(FrontWork& w, std::int32_t i) {
  PendingUpdates& u = w.pending;
  double* y = u.sum.data();
  PendingSums(y, w.width(), u.upiv.data(), pendingColumnRow(w, i), w.width(), w.ncol, 1, u.count);
  for (std::int32_t j = 0; j < w.ncol; ++j) {
    if (y[j] == 0.0) continue;
    float& x = w.column(j)[i];
    x = static_cast<float>(static_cast<double>(x) - y[j]);
  }
  for (std::int32_t q = 0; q < u.count; ++q) pendingColumnRow(w, i)[at(q) * w.width()] = 0.0;
}

// Squeezes the eliminated rows and columns out of the front, keeping the order of the others,
// and clears the vacated places.
void squeezeOutEliminated(FrontWork& w) {
  PendingUpdates& u = w.pending;
  // The eliminated row slots, then the row count: the ends of the runs of rows kept.
  std::int32_t nholes = 0;
  for (std::int32_t i = 0; i < w.nrow; ++i) {
    if (w.lrow[at(i)] == 0) u.holeRows[at(nholes++)] = i;
  }
  u.holeRows[at(nholes)] = w.nrow;
  const std::int32_t live = w.nrow - nholes;
  std::int32_t kept = 0;
  for (std::int32_t j = 0; j < w.ncol; ++j) {
    if (w.lcol[at(j)] == 0) continue;
    const float* from = w.column(j);
    float* to = w.column(kept);
    std::int32_t start = 0, moved = 0;
    for (std::int32_t h = 0; h <= nholes; ++h) {
      const std::int32_t end = u.holeRows[at(h)];
      if (to != from || moved != start) {
        std::memmove(to + moved, from + start, sizeof(float) * at(end - start));
      }
      moved += end - start;
      start = end + 1;
    }
    std::fill(to + live, to + w.nrow, 0.0f);
    w.lcol[at(kept)] = w.lcol[at(j)];
    u.currentCol[at(kept)] = u.currentCol[at(j)];
    w.search.columnKey[at(kept)] = w.search.columnKey[at(j)];
    ++kept;
  }
  for (std::int32_t j = kept; j < w.ncol; ++j) {
    std::fill_n(w.column(j), w.nrow, 0.0f);
    w.lcol[at(j)] = 0;
    u.currentCol[at(j)] = 0;
  }
  std::int32_t r = 0;
  for (std::int32_t i = 0; i < w.nrow; ++i) {
    if (w.lrow[at(i)] == 0) continue;
    w.lrow[at(r)] = w.lrow[at(i)];
    u.currentRow[at(r)] = u.currentRow[at(i)];
    ++r;
  }
  for (std::int32_t i = live; i < w.nrow; ++i) {
    w.lrow[at(i)] = 0;
    u.currentRow[at(i)] = 0;
  }
  w.nrow = live;
  w.ncol = kept;
  w.nholes = 0;
  // The kept entries only moved, and eliminated rows were no candidates: the column keys stand.
  MarkCandidateRows(w);
}

// Applies the pending updates to the rest of the front, a band of columns at a time, and
// squeezes out the eliminated rows and columns.
void applyPending(FrontWork& w) {
  PendingUpdates& u = w.pending;
  if (u.count > 0 && w.nrow > 0) {
    for (std::int32_t j0 = 0; j0 < w.ncol; j0 += PendingUpdates::kBlockColumns) {
      const std::int32_t band = std::min(PendingUpdates::kBlockColumns, w.ncol - j0);
      bool lazy = false;
      for (std::int32_t j = j0; j < j0 + band && !lazy; ++j) {
        lazy = w.lcol[at(j)] != 0 && !u.currentCol[at(j)];
      }
      if (!lazy) continue;
      PendingSums(u.sum.data(), at(w.nrow), u.lpiv.data(), pendingRowColumn(w, j0), w.width(),
                  w.nrow, band, u.count);
      for (std::int32_t j = j0; j < j0 + band; ++j) {
        if (w.lcol[at(j)] == 0 || u.currentCol[at(j)]) continue;
        subtractSums(w.column(j), u.sum.data() + at(j - j0) * at(w.nrow), w.nrow);
      }
    }
  }
  u.count = 0;
  if (w.nholes > 0) squeezeOutEliminated(w);
}

// Brings the rows and columns that the last elements made fully summed up to date. When many
// became fully summed at once, applying the pending updates to the whole front costs less.
void currentFullySummed(FrontWork& w) {
  PendingUpdates& u = w.pending;
  std::int32_t fresh = 0;
  for (std::int32_t j = 0; j < w.ncol; ++j) fresh += w.lcol[at(j)] < 0 && !u.currentCol[at(j)];
  for (std::int32_t i = 0; i < w.nrow; ++i) fresh += w.lrow[at(i)] < 0 && !u.currentRow[at(i)];
  if (fresh == 0) return;
  if (u.count > 0 && 8 * fresh > w.liveRows()) applyPending(w);
  for (std::int32_t j = 0; j < w.ncol; ++j) {
    if (w.lcol[at(j)] >= 0 || u.currentCol[at(j)]) continue;
    if (u.count > 0) refreshColumn(w, j);
    u.currentCol[at(j)] = 1;
  }
  for (std::int32_t i = 0; i < w.nrow; ++i) {
    if (w.lrow[at(i)] >= 0 || u.currentRow[at(i)]) continue;
    if (u.count > 0) refreshRow(w, i);
    u.currentRow[at(i)] = 1;
  }
}

// Updates the current rows and columns by the pivot (pivot column fpiv, zero in the pivot row
// and the eliminated rows; pivot row over the pivot prow) and records the pivot as pending for
// the rest of the front. A fully summed column gets its pivot key as it is updated. Where a
// factor is zero the entry stays as it is (x - 0*p is x for finite factors, and the front never
// holds -0): a column with a zero pivot row entry is left out, and so are, in the columns that
// are not fully summed, the rows with a zero pivot column entry. Where the current rows are
// more than an eighth of the front, those columns are updated over all rows as the current ones
// are, by the pivot column cleared outside the current rows (a vector pass instead of a gather);
// their other rows stay as they are by the same rule.
void updateByPivot(FrontWork& w, const Pivot& p, bool finiteColumn, bool finiteRow) {
  PendingUpdates& u = w.pending;
  const double* f = w.fpiv.data();
  std::int32_t ncurrent = 0;
  for (std::int32_t i = 0; i < w.nrow; ++i) {
    if (u.currentRow[at(i)] && i != p.pr && (f[i] != 0.0 || !finiteRow)) {
      u.currentRows[at(ncurrent++)] = i;
    }
  }
  const bool wholeColumns = finiteRow && 8 * ncurrent > w.nrow;
  double* fCurrent = u.currentPivotColumn.data();
  if (wholeColumns) {
    for (std::int32_t i = 0; i < w.nrow; ++i) {
      fCurrent[i] = u.currentRow[at(i)] && i != p.pr ? f[i] : 0.0;
    }
  }
  w.search.rowMask[at(p.pr)] = 0;
  for (std::int32_t j = 0; j < w.ncol; ++j) {
    if (j == p.pc || w.lcol[at(j)] == 0) continue;
    const double pj = w.prow[at(j)];
    if (pj == 0.0 && finiteColumn && !u.currentCol[at(j)]) continue;
    float* col = w.column(j);
    if (u.currentCol[at(j)]) {
      if (pj != 0.0 || !finiteColumn) UpdateInPlace(col, f, pj, w.nrow);
      RefreshColumnKey(w, j);
    } else if (wholeColumns) {
      UpdateInPlace(col, fCurrent, pj, w.nrow);
    } else {
      for (std::int32_t r = 0; r < ncurrent; ++r) {
        float& x = col[u.currentRows[at(r)]];
        x = static_cast<float>(static_cast<double>(x) - f[u.currentRows[at(r)]] * pj);
      }
    }
  }
  double* lq = u.lpiv.data() + at(u.count) * w.width();
  for (std::int32_t i = 0; i < w.nrow; ++i) lq[i] = u.currentRow[at(i)] ? 0.0 : f[i];
  std::fill(lq + w.nrow, lq + w.width(), 0.0);
  double* uq = u.upiv.data() + at(u.count) * w.width();
  for (std::int32_t j = 0; j < w.ncol; ++j) {
    const bool lazy = w.lcol[at(j)] != 0 && !u.currentCol[at(j)] && j != p.pc;
    uq[j] = lazy ? w.prow[at(j)] : 0.0;
  }
  std::fill(uq + w.ncol, uq + w.width(), 0.0);
  ++u.count;
}

// Eliminates the pivot's equation: right-hand side, update, stored equation; its row and column
// are left as eliminated slots.
void eliminatePivot(FrontWork& w, const Pivot& p, std::span<double> vpValueSlv,
                    EquationStore& store) {
  PendingUpdates& u = w.pending;
  const double piv = p.piv;
  const float* pivotRow = w.eq.data() + p.pr;
  std::int32_t n = 0, pcStored = 0;
  for (std::int32_t j = 0; j < w.ncol; ++j) {
    if (w.lcol[at(j)] == 0) {
      w.prow[at(j)] = 0.0;
      continue;
    }
    w.prow[at(j)] = static_cast<double>(pivotRow[at(j) * w.width()]) / piv;
    if (j == p.pc) {
      w.prow[at(j)] = 1.0;
      pcStored = n;
    }
    u.storedCols[at(n)] = w.lcol[at(j)];
    u.sum[at(n)] = w.prow[at(j)];
    ++n;
  }
  const std::int32_t ieq = std::abs(w.lrow[at(p.pr)]);
  double& rhs = common::At1(vpValueSlv, ieq);
  rhs /= piv;
  const double bp = rhs;
  StoreEquation(store, std::span(u.storedCols).first(at(n)), std::span(u.sum).first(at(n)), ieq,
                pcStored + 1);
  const float* pivotColumn = w.column(p.pc);
  bool finiteColumn = true, finiteRow = true;
  for (std::int32_t i = 0; i < w.nrow; ++i) {
    w.fpiv[at(i)] = w.lrow[at(i)] == 0 || i == p.pr ? 0.0 : static_cast<double>(pivotColumn[i]);
    finiteColumn = finiteColumn && std::isfinite(w.fpiv[at(i)]);
  }
  for (std::int32_t j = 0; j < w.ncol; ++j) finiteRow = finiteRow && std::isfinite(w.prow[at(j)]);
  for (std::int32_t i = 0; i < w.nrow; ++i) {
    if (w.lrow[at(i)] == 0 || i == p.pr) continue;
    common::At1(vpValueSlv, std::abs(w.lrow[at(i)])) -= bp * w.fpiv[at(i)];
  }
  updateByPivot(w, p, finiteColumn, finiteRow);
  w.lrow[at(p.pr)] = 0;
  w.lcol[at(p.pc)] = 0;
  u.currentRow[at(p.pr)] = 0;
  u.currentCol[at(p.pc)] = 0;
  ++w.nholes;
}

// Eliminates the pivot and applies the pending updates once a block of pivots is complete.
void eliminateInBlocks(FrontWork& w, const Pivot& p, std::span<double> vpValueSlv,
                       EquationStore& store) {
  eliminatePivot(w, p, vpValueSlv, store);
  if (w.pending.count == kBlockPivots) applyPending(w);
}

}  // namespace

bool BlockedEliminationLoop(FrontWork& w, std::int32_t e, std::int32_t nel, std::int32_t nfill,
                            std::span<double> vpValueSlv, EquationStore& store) {
  currentFullySummed(w);
  return EliminationLoop(w, e, nel, nfill, vpValueSlv, store, eliminateInBlocks);
}

}  // namespace progon
