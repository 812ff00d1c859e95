// The pivot search: the rule over the fully summed rows and columns (ChoosePivot) and its form
// kept with the front (column keys).

#include "progon/pivot_search.h"

#include <cmath>
#include <span>

#include "progon/front_work.h"
#include "progon/progon_internal.h"

namespace progon {

Pivot ChoosePivot(std::span<const float> eq, std::int32_t nfront,
                  std::span<const std::int32_t> fcol, std::span<const std::int32_t> frow) {
  Pivot best;
  for (const std::int32_t pc : fcol) {
    const float* col = eq.data() + static_cast<std::size_t>(pc) * static_cast<std::size_t>(nfront);
    for (const std::int32_t pr : frow) {
      if (std::fabs(best.piv) <= std::fabs(col[pr])) best = {pr, pc, col[pr]};
    }
  }
  return best;
}

// A branch-free pass: the clones compare 8 or 16 keys at a time.
PROGON_VECTOR_CLONES std::int32_t ColumnPivotKey(const float* col, const std::int32_t* mask,
                                                 std::int32_t n) {
  std::int32_t best = -1;
  for (std::int32_t i = 0; i < n; ++i) best = WithCandidateKey(best, col[i], mask[i]);
  return best;
}

void MarkCandidateRows(FrontWork& w) {
  std::int32_t* mask = w.search.rowMask.data();
  for (std::int32_t i = 0; i < w.nrow; ++i) {
    mask[i] = w.lrow[static_cast<std::size_t>(i)] < 0 ? -1 : 0;
  }
}

void RefreshColumnKey(FrontWork& w, std::int32_t j) {
  w.search.columnKey[static_cast<std::size_t>(j)] =
      w.lcol[static_cast<std::size_t>(j)] < 0
          ? ColumnPivotKey(w.column(j), w.search.rowMask.data(), w.nrow)
          : -1;
}

void ScanPivotKeys(FrontWork& w) {
  MarkCandidateRows(w);
  for (std::int32_t j = 0; j < w.ncol; ++j) RefreshColumnKey(w, j);
  w.search.current = true;
}

namespace {

// The largest key among the fully summed columns (lcol negative) of the first n, -1 for none.
PROGON_VECTOR_CLONES std::int32_t largestColumnKey(const std::int32_t* key,
                                                   const std::int32_t* lcol, std::int32_t n) {
  std::int32_t best = -1;
  for (std::int32_t j = 0; j < n; ++j) {
    const std::int32_t k = lcol[j] < 0 ? key[j] : -1;
    best = k > best ? k : best;
  }
  return best;
}

}  // namespace

Pivot ChooseByKeys(FrontWork& w) {
  const std::int32_t* key = w.search.columnKey.data();
  const std::int32_t* lcol = w.lcol.data();
  const std::int32_t bestKey = largestColumnKey(key, lcol, w.ncol);
  if (bestKey < 0) return Pivot{};
  // Ties go to the later column.
  std::int32_t pc = w.ncol - 1;
  while (lcol[pc] >= 0 || key[pc] != bestKey) --pc;
  const float* col = w.column(pc);
  const std::int32_t* mask = w.search.rowMask.data();
  std::int32_t pr = w.nrow - 1;
  while (mask[pr] == 0 || MagnitudeKey(col[pr]) != bestKey) --pr;
  return {pr, pc, col[pr]};
}

}  // namespace progon
