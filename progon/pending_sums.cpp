// Sums of products over the pending pivots, in a fixed order of operations.
//
// The sums are formed by tiles of 8 rows and 8 columns (or 16 rows and 1 column where fewer than
// 8 columns are left) held in accumulators while the pivots are run through, so that each load
// of a pivot column's entries serves 8 columns and each pivot row entry serves all the rows of
// the tile; the last tile of a column group ends at the last row, overlapping the one before it
// when the rows are not a whole number of tiles. The row loop of a tile has a fixed length,
// which the compiler turns into vector operations of the width of each clone.
// Every form starts an entry's sum at 0 and adds its products in increasing pivot order, and
// contraction is off, so every form and every clone gives the same bits.
// The loops are left to the compiler's own unrolling: with the tile loops forced to unroll, or
// this file built at -O3, GCC 12 made the x86-64-v4 clone read the pivot row after the last
// pending pivot (past the end of the array when all kBlockPivots are pending); the test of the
// sums keeps the factors before an unreadable page to catch such reads. The build therefore
// compiles this file at -O2 in the optimised builds (progon/CMakeLists.txt), where it is also
// the faster.

#include "progon/pending_sums.h"

#include "progon/front_work.h"

namespace progon {
namespace {

constexpr std::int32_t kWideRows = 8;    // rows of a tile of 8 columns
constexpr std::int32_t kNarrowRows = 16; // rows of a tile of 1 column

std::size_t at(std::int32_t i) { return static_cast<std::size_t>(i); }

// The helpers are inlined into each clone of PendingSums, which thereby vectorises them at its
// own width.

// Rows 0..kWideRows-1 of columns 0..7 (out, a and b offset to the tile).
[[gnu::always_inline]] inline void tileOf8Columns(double* __restrict out, std::size_t ldo,
                                                  const double* __restrict a,
                                                  const double* __restrict b, std::size_t ld,
                                                  std::int32_t k) {
  double s0[kWideRows] = {}, s1[kWideRows] = {}, s2[kWideRows] = {}, s3[kWideRows] = {};
  double s4[kWideRows] = {}, s5[kWideRows] = {}, s6[kWideRows] = {}, s7[kWideRows] = {};
  for (std::int32_t q = 0; q < k; ++q) {
    const double* aq = a + at(q) * ld;
    const double* bq = b + at(q) * ld;
    const double b0 = bq[0], b1 = bq[1], b2 = bq[2], b3 = bq[3];
    const double b4 = bq[4], b5 = bq[5], b6 = bq[6], b7 = bq[7];
    for (std::int32_t t = 0; t < kWideRows; ++t) {
      s0[t] += aq[t] * b0;
      s1[t] += aq[t] * b1;
      s2[t] += aq[t] * b2;
      s3[t] += aq[t] * b3;
      s4[t] += aq[t] * b4;
      s5[t] += aq[t] * b5;
      s6[t] += aq[t] * b6;
      s7[t] += aq[t] * b7;
    }
  }
  for (std::int32_t t = 0; t < kWideRows; ++t) {
    out[t] = s0[t];
    out[ldo + at(t)] = s1[t];
    out[2 * ldo + at(t)] = s2[t];
    out[3 * ldo + at(t)] = s3[t];
    out[4 * ldo + at(t)] = s4[t];
    out[5 * ldo + at(t)] = s5[t];
    out[6 * ldo + at(t)] = s6[t];
    out[7 * ldo + at(t)] = s7[t];
  }
}

// Rows 0..kNarrowRows-1 of column 0.
[[gnu::always_inline]] inline void tileOf1Column(double* __restrict out,
                                                 const double* __restrict a,
                                                 const double* __restrict b, std::size_t ld,
                                                 std::int32_t k) {
  double s[kNarrowRows] = {};
  for (std::int32_t q = 0; q < k; ++q) {
    const double* aq = a + at(q) * ld;
    const double bq = b[at(q) * ld];
    for (std::int32_t t = 0; t < kNarrowRows; ++t) s[t] += aq[t] * bq;
  }
  for (std::int32_t t = 0; t < kNarrowRows; ++t) out[t] = s[t];
}

// One entry: sum over q of a(0, q) * b(q, 0).
[[gnu::always_inline]] inline double entry(const double* __restrict a,
                                           const double* __restrict b, std::size_t ld,
                                           std::int32_t k) {
  double s = 0.0;
  for (std::int32_t q = 0; q < k; ++q) s += a[at(q) * ld] * b[at(q) * ld];
  return s;
}

}  // namespace

// Tiles start every 8 (16) rows, the last one moved back to end at row m-1 (the rows it shares
// with the one before get the same bits again); with fewer rows than a tile each entry is summed
// on its own.
PROGON_VECTOR_CLONES void PendingSums(double* out, std::size_t ldo, const double* a,
                                      const double* b, std::size_t ld, std::int32_t m,
                                      std::int32_t n, std::int32_t k) {
  std::int32_t c = 0;
  const std::int32_t lastWide = m - kWideRows;  // first row of the last tile; negative: none
  for (; c + 8 <= n; c += 8) {
    double* o = out + at(c) * ldo;
    for (std::int32_t i = 0; i < lastWide; i += kWideRows) {
      tileOf8Columns(o + i, ldo, a + i, b + c, ld, k);
    }
    if (lastWide >= 0) tileOf8Columns(o + lastWide, ldo, a + lastWide, b + c, ld, k);
    for (std::int32_t i = 0; lastWide < 0 && i < m; ++i) {
      for (std::int32_t d = 0; d < 8; ++d) o[at(d) * ldo + at(i)] = entry(a + i, b + c + d, ld, k);
    }
  }
  const std::int32_t lastNarrow = m - kNarrowRows;
  for (; c < n; ++c) {
    double* o = out + at(c) * ldo;
    for (std::int32_t i = 0; i < lastNarrow; i += kNarrowRows) {
      tileOf1Column(o + i, a + i, b + c, ld, k);
    }
    if (lastNarrow >= 0) tileOf1Column(o + lastNarrow, a + lastNarrow, b + c, ld, k);
    for (std::int32_t i = 0; lastNarrow < 0 && i < m; ++i) o[i] = entry(a + i, b + c, ld, k);
  }
}

}  // namespace progon
