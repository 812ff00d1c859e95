// Sums of products over the pending pivots, in a fixed order of operations.
//
// The sums are formed by tiles of kTileRows rows and 4 columns (or 1 column where fewer than 4
// are left) held in accumulators while the pivots are run through, so that each load of a pivot
// column's entries serves 4 columns and each pivot row entry serves all the rows of the tile;
// the last tile ends at the last row, overlapping the one before it when the rows are not a
// whole number of tiles. The row loop of a tile has a fixed length, which the compiler turns
// into vector operations of the width of each clone.
// Every form starts an entry's sum at 0 and adds its products in increasing pivot order, and
// contraction is off, so every form and every clone gives the same bits.

#include "progon/pending_sums.h"

#include "progon/front_work.h"

namespace progon {
namespace {

constexpr std::int32_t kTileRows = 16;

std::size_t at(std::int32_t i) { return static_cast<std::size_t>(i); }

// The helpers are inlined into each clone of PendingSums, which thereby vectorises them at its
// own width.

// Rows 0..kTileRows-1 of columns 0..3 (out, a and b offset to the tile).
[[gnu::always_inline]] inline void tileOf4Columns(double* __restrict out, std::size_t ldo,
                                                  const double* __restrict a,
                                                  const double* __restrict b, std::size_t ld,
                                                  std::int32_t k) {
  double s0[kTileRows] = {}, s1[kTileRows] = {}, s2[kTileRows] = {}, s3[kTileRows] = {};
  for (std::int32_t q = 0; q < k; ++q) {
    const double* aq = a + at(q) * ld;
    const double* bq = b + at(q) * ld;
    const double b0 = bq[0], b1 = bq[1], b2 = bq[2], b3 = bq[3];
    for (std::int32_t t = 0; t < kTileRows; ++t) {
      s0[t] += aq[t] * b0;
      s1[t] += aq[t] * b1;
      s2[t] += aq[t] * b2;
      s3[t] += aq[t] * b3;
    }
  }
  for (std::int32_t t = 0; t < kTileRows; ++t) {
    out[t] = s0[t];
    out[ldo + at(t)] = s1[t];
    out[2 * ldo + at(t)] = s2[t];
    out[3 * ldo + at(t)] = s3[t];
  }
}

// Rows 0..kTileRows-1 of column 0.
[[gnu::always_inline]] inline void tileOf1Column(double* __restrict out,
                                                 const double* __restrict a,
                                                 const double* __restrict b, std::size_t ld,
                                                 std::int32_t k) {
  double s[kTileRows] = {};
  for (std::int32_t q = 0; q < k; ++q) {
    const double* aq = a + at(q) * ld;
    const double bq = b[at(q) * ld];
    for (std::int32_t t = 0; t < kTileRows; ++t) s[t] += aq[t] * bq;
  }
  for (std::int32_t t = 0; t < kTileRows; ++t) out[t] = s[t];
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

// Tiles start every kTileRows rows, the last one moved back to end at row m-1 (the rows it
// shares with the one before get the same bits again); with fewer rows than a tile each entry
// is summed on its own.
PROGON_VECTOR_CLONES void PendingSums(double* out, std::size_t ldo, const double* a,
                                      const double* b, std::size_t ld, std::int32_t m,
                                      std::int32_t n, std::int32_t k) {
  const std::int32_t last = m - kTileRows;  // first row of the last tile; negative: no tile
  const std::int32_t untiled = last < 0 ? m : 0;
  std::int32_t c = 0;
  for (; c + 4 <= n; c += 4) {
    double* o = out + at(c) * ldo;
    for (std::int32_t i = 0; i < last; i += kTileRows) {
      tileOf4Columns(o + i, ldo, a + i, b + c, ld, k);
    }
    if (last >= 0) tileOf4Columns(o + last, ldo, a + last, b + c, ld, k);
    for (std::int32_t i = 0; i < untiled; ++i) {
      for (std::int32_t d = 0; d < 4; ++d) o[at(d) * ldo + at(i)] = entry(a + i, b + c + d, ld, k);
    }
  }
  for (; c < n; ++c) {
    double* o = out + at(c) * ldo;
    for (std::int32_t i = 0; i < last; i += kTileRows) tileOf1Column(o + i, a + i, b + c, ld, k);
    if (last >= 0) tileOf1Column(o + last, a + last, b + c, ld, k);
    for (std::int32_t i = 0; i < untiled; ++i) o[i] = entry(a + i, b + c, ld, k);
  }
}

}  // namespace progon
