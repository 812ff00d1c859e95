#pragma once
// The column updates of the one-pivot elimination: a front column updated by one pivot (or two)
// and moved to its place after the squeeze of the pivot rows, with the pivot key of a fully
// summed column taken in the same pass. Portable loops that the compiler vectorises (one clone
// per vector width), and hand-written 512-bit forms where the processor has them; every form
// performs the same operations with the same roundings, so the front holds the same bits.

#include <algorithm>
#include <cstdint>

#include "progon/front_work.h"
#include "progon/pivot_search.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define PROGON_WIDE_COLUMNS 1
#endif

// Clang does not multiversion function templates: there the templated loops are built once,
// for the baseline processor (GCC builds them as clones like the other vector loops).
#if defined(__clang__)
#define PROGON_TEMPLATE_CLONES
#else
#define PROGON_TEMPLATE_CLONES PROGON_VECTOR_CLONES
#endif

namespace progon {

// The update of a front entry by the pivot: x - f*p formed in double and stored in single
// precision (f: the pivot column's entry in the row, widened from single precision).
[[gnu::always_inline]] inline float updatedEntry(float x, double f, double p) {
  return static_cast<float>(static_cast<double>(x) - f * p);
}

// The update of a column left of the pivot column, where it stands: rows above the pivot row pr
// stay, rows below it move up one row (n: rows after the squeeze). Keyed, the pivot key of the
// updated column over the candidate rows of mask comes with it, while the entries are at hand
// (-1 when there is none). With updateRightColumn this carries almost all the work of a one-pivot
// solve; the clones let both use the wider vector units where the processor has them (same
// results: no contraction, same operations).
template <bool Keyed>
PROGON_TEMPLATE_CLONES std::int32_t updateLeftColumn(float* col, const double* __restrict f,
                                                     double p, const std::int32_t* __restrict mask,
                                                     std::int32_t pr, std::int32_t n) {
  std::int32_t best = -1;
  for (std::int32_t i = 0; i < pr; ++i) {
    const float y = updatedEntry(col[i], f[i], p);
    col[i] = y;
    if constexpr (Keyed) best = WithCandidateKey(best, y, mask[i]);
  }
  // One row up in the same column: each entry is read before the store that overwrites it.
  for (std::int32_t i = pr; i < n; ++i) {
    const float y = updatedEntry(col[i + 1], f[i + 1], p);
    col[i] = y;
    if constexpr (Keyed) best = WithCandidateKey(best, y, mask[i]);
  }
  return best;
}

// The update of a column right of the pivot column into the column to its left (to), the rows
// below the pivot row pr moving up one row; keyed as updateLeftColumn. A function of its own and
// not updateLeftColumn with a target: here source and target never overlap, which __restrict
// tells the compiler, and the loops vectorise without a test for overlap.
template <bool Keyed>
PROGON_TEMPLATE_CLONES std::int32_t updateRightColumn(float* __restrict to,
                                                      const float* __restrict col,
                                                      const double* __restrict f, double p,
                                                      const std::int32_t* __restrict mask,
                                                      std::int32_t pr, std::int32_t n) {
  std::int32_t best = -1;
  for (std::int32_t i = 0; i < pr; ++i) {
    const float y = updatedEntry(col[i], f[i], p);
    to[i] = y;
    if constexpr (Keyed) best = WithCandidateKey(best, y, mask[i]);
  }
  for (std::int32_t i = pr; i < n; ++i) {
    const float y = updatedEntry(col[i + 1], f[i + 1], p);
    to[i] = y;
    if constexpr (Keyed) best = WithCandidateKey(best, y, mask[i]);
  }
  return best;
}

#ifdef PROGON_WIDE_COLUMNS
#define PROGON_WIDE_TARGET __attribute__((target("avx512f,avx512vl"), always_inline)) inline

// Rows i..i+7 of the column update with 512-bit vectors (the lanes of m; Full: all eight): x the
// entries, f the pivot column in their rows. Keyed, best takes the larger of itself and the
// lanes' pivot keys over the candidate rows of mask (as WithCandidateKey).
// x - f*p formed in double and rounded to single precision, eight rows at a time.
PROGON_WIDE_TARGET __m256 wideUpdate(__m256 x, __m512d f, __m512d p) {
  return _mm512_maskz_cvtpd_ps(0xff,
                               _mm512_sub_pd(_mm512_maskz_cvtps_pd(0xff, x), _mm512_mul_pd(f, p)));
}

// The first k of eight lanes (0 <= k <= 8).
inline __mmask8 lowLanes(std::int32_t k) {
  return static_cast<__mmask8>((1u << static_cast<unsigned>(k)) - 1u);
}

template <bool Keyed, bool Full>
PROGON_WIDE_TARGET void wideStep(float* to, std::int32_t i, __m256 x, __m512d f, __m512d p,
                                 const std::int32_t* mask, __mmask8 m, __m256i& best) {
  const __m256 y = wideUpdate(x, f, p);
  if constexpr (Full) {
    _mm256_storeu_ps(to + i, y);
  } else {
    _mm256_mask_storeu_ps(to + i, m, y);
  }
  if constexpr (Keyed) {
    const __m256i none = _mm256_set1_epi32(-1);
    const __m256i bits = _mm256_and_si256(_mm256_castps_si256(y), _mm256_set1_epi32(0x7fffffff));
    const __mmask8 nan = _mm256_cmpgt_epi32_mask(bits, _mm256_set1_epi32(0x7f800000));
    const __m256i candidate = _mm256_maskz_loadu_epi32(m, mask + i);
    const __m256i key = _mm256_or_si256(_mm256_mask_mov_epi32(bits, nan, none),
                                        _mm256_andnot_si256(candidate, none));
    best = _mm256_max_epi32(best, key);
  }
}

// The column update with 512-bit vectors, eight rows a step and the last step masked:
// to[i] = col[s] - f[s]*p for the rows i < n after the squeeze, s = i above the pivot row pr and
// i + 1 from it on. to may be col itself: a step reads its rows before it stores, and it never
// stores a row that a later step reads. Keyed, returns the pivot key of the updated column as
// updateLeftColumn does (-1 otherwise). Same operations, same roundings as the loops above.
template <bool Keyed>
__attribute__((target("avx512f,avx512vl"))) std::int32_t updateColumnWide(
    float* to, const float* col, const double* f, double p, const std::int32_t* mask,
    std::int32_t pr, std::int32_t n) {
  const __m512d vp = _mm512_set1_pd(p);
  __m256i best = _mm256_set1_epi32(-1);
  std::int32_t i = 0;
  for (; i + 8 <= pr; i += 8) {
    wideStep<Keyed, true>(to, i, _mm256_loadu_ps(col + i), _mm512_loadu_pd(f + i), vp, mask, 0xff,
                          best);
  }
  if (i < n) {
    // The step that holds the pivot row: its lanes above pr read row i + lane, the others the
    // row below.
    const auto lanes = static_cast<unsigned>(std::min(n - i, 8));
    const auto m = static_cast<__mmask8>((1u << lanes) - 1u);
    const auto above = static_cast<__mmask8>(((1u << static_cast<unsigned>(pr - i)) - 1u) & m);
    const auto below = static_cast<__mmask8>(m & ~above);
    const __m256 x =
        _mm256_mask_loadu_ps(_mm256_maskz_loadu_ps(above, col + i), below, col + i + 1);
    const __m512d fi = _mm512_mask_loadu_pd(_mm512_maskz_loadu_pd(above, f + i), below, f + i + 1);
    wideStep<Keyed, false>(to, i, x, fi, vp, mask, m, best);
    i += 8;
  }
  for (; i + 8 <= n; i += 8) {
    wideStep<Keyed, true>(to, i, _mm256_loadu_ps(col + i + 1), _mm512_loadu_pd(f + i + 1), vp, mask,
                          0xff, best);
  }
  if (i < n) {
    const auto m = static_cast<__mmask8>((1u << static_cast<unsigned>(n - i)) - 1u);
    wideStep<Keyed, false>(to, i, _mm256_maskz_loadu_ps(m, col + i + 1),
                           _mm512_maskz_loadu_pd(m, f + i + 1), vp, mask, m, best);
  }
  if constexpr (!Keyed) return -1;
  alignas(32) std::int32_t lanes[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), best);
  return *std::max_element(lanes, lanes + 8);
}

// The update of a column by two pivots in one pass, with 512-bit vectors: to[d] = (x - f1*p1) -
// g2*p2, x = col[s], each difference rounded to single precision as two one-pivot updates round
// it, for the rows d < n left after both squeezes. s = d + (d >= lo) + (d >= hi - 1) skips the
// two pivot rows lo < hi (rows before the first squeeze, the rows of f1 and g2). to may be col
// itself, as in updateColumnWide.
__attribute__((target("avx512f,avx512vl"))) inline void updatePairWide(
    float* to, const float* col, const double* f1, const double* g2, double p1, double p2,
    std::int32_t lo, std::int32_t hi, std::int32_t n) {
  const __m512d vp1 = _mm512_set1_pd(p1);
  const __m512d vp2 = _mm512_set1_pd(p2);
  const auto shift = [lo, hi](std::int32_t d) {
    return static_cast<std::int32_t>(d >= lo) + static_cast<std::int32_t>(d >= hi - 1);
  };
  std::int32_t d = 0;
  while (d < n) {
    // Whole steps within the stretch of rows that read s rows further down.
    const std::int32_t s = shift(d);
    const std::int32_t end = std::min(s == 0 ? lo : s == 1 ? hi - 1 : n, n);
    const float* x = col + s;
    const double* a = f1 + s;
    const double* b = g2 + s;
    for (; d + 8 <= end; d += 8) {
      const __m256 y = wideUpdate(_mm256_loadu_ps(x + d), _mm512_loadu_pd(a + d), vp1);
      _mm256_storeu_ps(to + d, wideUpdate(y, _mm512_loadu_pd(b + d), vp2));
    }
    if (d >= n) break;
    // A step across the end of the stretch or the last rows: lanes from the first skipped row
    // on read one row further down, from the second on two.
    const __mmask8 m = lowLanes(std::min(n - d, 8));
    const auto one = static_cast<__mmask8>(m & ~lowLanes(std::clamp(lo - d, 0, 8)));
    const auto two = static_cast<__mmask8>(m & ~lowLanes(std::clamp(hi - 1 - d, 0, 8)));
    const auto none = static_cast<__mmask8>(m & ~one);
    const auto onlyOne = static_cast<__mmask8>(one & ~two);
    const __m256 xm = _mm256_mask_loadu_ps(
        _mm256_mask_loadu_ps(_mm256_maskz_loadu_ps(none, col + d), onlyOne, col + d + 1), two,
        col + d + 2);
    const __m512d am = _mm512_mask_loadu_pd(
        _mm512_mask_loadu_pd(_mm512_maskz_loadu_pd(none, f1 + d), onlyOne, f1 + d + 1), two,
        f1 + d + 2);
    const __m512d bm = _mm512_mask_loadu_pd(
        _mm512_mask_loadu_pd(_mm512_maskz_loadu_pd(none, g2 + d), onlyOne, g2 + d + 1), two,
        g2 + d + 2);
    _mm256_mask_storeu_ps(to + d, m, wideUpdate(wideUpdate(xm, am, vp1), bm, vp2));
    d += 8;
  }
}

// Whether the processor has the 512-bit vectors of updateColumnWide.
inline bool wideColumns() {
  static const bool wide = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl");
  }();
  return wide;
}
#endif

}  // namespace progon
