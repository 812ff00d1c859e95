#pragma once
// Working storage of the front shared by the elimination paths, and the assembly of an element.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

#include "progon/equation_store.h"
#include "progon/pivot_search.h"
#include "progon/progon_internal.h"

// The clones are chosen at load time through an indirect function (ifunc), which only the GNU C
// library's loader resolves; elsewhere (MinGW, macOS, musl) the compiler rejects the attribute.
#if defined(__x86_64__) && defined(__GNUC__) && defined(__GLIBC__)
#define PROGON_VECTOR_CLONES __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#else
#define PROGON_VECTOR_CLONES
#endif

namespace progon {

// Sizes v to n entries, allocating only when its storage is too small (the old storage is
// released first); the stop message names the array as the first allocation did. Entries of a
// zero-initialised array come out zero either way.
template <typename T, typename Allocator>
void fitOrStop(std::vector<T, Allocator>& v, std::size_t n, std::string_view message) {
  if (v.capacity() < n) {
    std::vector<T, Allocator>().swap(v);
    v = AllocateOrStop<T, Allocator>(n, message);
  } else if constexpr (std::is_same_v<Allocator, std::allocator<T>>) {
    v.assign(n, T{});
  } else {
    v.resize(n);
  }
}

// Pivots of the blocked path whose updates the rest of the front has not yet received: for
// pending pivot q, the pivot column lpiv(i, q) (front row slot i, zero where the row did not yet
// exist or is the pivot row) and the pivot row divided by the pivot upiv(q, j) (front column slot
// j, zero where the column did not yet exist or is the pivot column). A front row or column is
// current when it is fully summed: from then on it receives every pivot's update at once. An
// entry whose row and column are both not fully summed still lacks the pending updates.
struct PendingUpdates {
  void prepare(std::size_t slots) {
    constexpr std::string_view message = "Out of memory, pending updates";
    const std::size_t pivots = static_cast<std::size_t>(kBlockPivots);
    count = 0;
    fitOrStop(lpiv, slots * pivots, message);
    fitOrStop(upiv, slots * pivots, message);
    fitOrStop(currentRow, slots, message);
    fitOrStop(currentCol, slots, message);
    fitOrStop(sum, slots * static_cast<std::size_t>(kBlockColumns), message);
    fitOrStop(holeRows, slots + 1, message);
    fitOrStop(currentRows, slots, message);
    fitOrStop(currentPivotColumn, slots, message);
    fitOrStop(storedCols, slots, message);
  }

  // Columns of the rest of the front updated together (the width of the product held in sum).
  static constexpr std::int32_t kBlockColumns = 64;

  std::int32_t count = 0;  // pending pivots
  std::vector<double> lpiv, upiv;
  std::vector<char> currentRow, currentCol;  // per slot: fully summed and kept current
  std::vector<double> sum;  // products of pending pivot columns and rows; stored coefficients
  std::vector<std::int32_t> holeRows, currentRows;  // slot lists
  std::vector<double> currentPivotColumn;  // the pivot column in the current rows, 0 elsewhere
  std::vector<std::int32_t> storedCols;              // column list of an equation to store
};

// Working storage of the solves, sized in this order at the start of each solve and kept for
// the next one: a run or a call solves many systems of the same size, and storage taken from
// the system afresh every time costs a page fault on every first touch. Front positions are
// 0-based here; the row and column lists hold signed 1-based equation numbers (negative: fully
// summed; 0 in the blocked path: a row or column eliminated, squeezed out later).
// The smallest and largest pivot magnitudes of a solve: their ratio is the factorisation's
// estimate of the reciprocal condition of the system (for a symmetric positive definite one the
// pivots are the diagonal of its L D L^T factorisation).
struct PivotRange {
  double smallest = INFINITY;
  double largest = 0.0;
  void Take(float piv) {
    const double m = std::fabs(static_cast<double>(piv));
    smallest = std::min(smallest, m);
    largest = std::max(largest, m);
  }
  double Ratio() const { return largest > 0.0 ? smallest / largest : 0.0; }
};

struct FrontWork {
  // extra: slots beyond the front width for the rows and columns that the blocked path
  // eliminates before it squeezes them out (0 for the one-pivot path).
  void prepare(const Sizes& sizes, std::size_t ncn, std::size_t neq, std::size_t extra) {
    nfront = sizes.nfront;
    slots = static_cast<std::size_t>(nfront) + extra;
    nrow = 0;
    ncol = 0;
    nholes = 0;
    fitOrStop(list, ncn, "Out of memory 2");
    fitOrStop(kcol, width(), "Out of memory 3");
    fitOrStop(krow, width(), "Out of memory 4");
    fitOrStop(lcol, width(), "Out of memory 5");
    fitOrStop(lrow, width(), "Out of memory 6");
    fitOrStop(fcol, width(), "Out of memory 7");
    fitOrStop(frow, width(), "Out of memory 8");
    fitOrStop(xsol, neq, "Out of memory 9");
    fitOrStop(prow, width(), "Out of memory 10");
    fitOrStop(eq, width() * width(), "Out of memory, eq");
    fitOrStop(istor, static_cast<std::size_t>(sizes.nistor), "Out of memory, istor");
    fitOrStop(astor, static_cast<std::size_t>(sizes.nastor), "Out of memory, astor");
    fitOrStop(est, ncn * ncn, "Out of memory, est");
    fitOrStop(r, ncn, "Out of memory, r(ncn)");
    fitOrStop(fpiv, width(), "Out of memory, pivot column");
    fitOrStop(prowNext, width(), "Out of memory, pivot row");
    fitOrStop(fpivNext, width(), "Out of memory, pivot column");
    fitOrStop(fpivNextBefore, width(), "Out of memory, pivot column");
    fitOrStop(search.rowMask, width(), "Out of memory, pivot search");
    fitOrStop(search.columnKey, width(), "Out of memory, pivot search");
    search.current = false;
    pivots = PivotRange{};
  }

  // Slots per dimension of the front storage (the leading dimension of eq).
  std::size_t width() const { return slots; }
  // eq(i, j), column by column, so that the update of a column runs over contiguous rows.
  float* column(std::int32_t j) { return eq.data() + static_cast<std::size_t>(j) * width(); }
  // Rows (and columns) of the front that are not eliminated.
  std::int32_t liveRows() const { return nrow - nholes; }

  std::int32_t nfront = 0;
  std::size_t slots = 0;
  std::int32_t nrow = 0;    // row slots in use, eliminated ones included
  std::int32_t ncol = 0;    // column slots in use, eliminated ones included
  std::int32_t nholes = 0;  // eliminated rows (and columns) not yet squeezed out
  std::vector<std::int32_t> list, kcol, krow, lcol, lrow, fcol, frow;
  std::vector<double> xsol, prow;
  std::vector<float> eq;
  UninitializedVector<std::int32_t> istor;  // lent to the equation store during a solve
  UninitializedVector<float> astor;
  std::vector<double> est, r;
  // The pivot column, widened once per pivot and kept while the columns move left.
  std::vector<double> fpiv;
  // The second pivot of a pair eliminated in one pass over the front: its row divided by the
  // pivot, its column (rows after the first pivot's squeeze) and its column in the rows before
  // that squeeze.
  std::vector<double> prowNext, fpivNext, fpivNextBefore;
  PendingUpdates pending;  // the blocked path only
  PivotSearch search;
  PivotRange pivots;
};

// The update of one front column by one pivot, x - f*p formed in double and stored in single
// precision (f: the pivot column, widened from single precision).
void UpdateInPlace(float* __restrict x, const double* __restrict f, double p, std::int32_t n);

// Adds the element matrix and vector of element e (in est, r, list) into the front and the
// right-hand side; new unknowns take the next free row and column slots.
void AssembleElement(FrontWork& w, std::int32_t e, std::span<double> vpValueSlv);

// Slots of the fully summed entries of a row or column list, in increasing order.
std::int32_t FullySummed(const std::vector<std::int32_t>& lst, std::int32_t count,
                         std::vector<std::int32_t>& positions);

// One pivot's elimination: right-hand side, update of the front, stored equation.
using PivotStep = void (*)(FrontWork& w, const Pivot& p, std::span<double> vpValueSlv,
                           EquationStore& store);

// Eliminates pivots after element e, each chosen by full pivoting among the fully summed rows and
// columns and eliminated by the given step, while the rules of delayed elimination allow;
// returns true once the last equation is stored.
bool EliminationLoop(FrontWork& w, std::int32_t e, std::int32_t nel, std::int32_t nfill,
                     std::span<double> vpValueSlv, EquationStore& store, PivotStep eliminate);

// Eliminates with the blocked update after element e; returns true once the last equation is
// stored.
bool BlockedEliminationLoop(FrontWork& w, std::int32_t e, std::int32_t nel, std::int32_t nfill,
                            std::span<double> vpValueSlv, EquationStore& store);

}  // namespace progon
