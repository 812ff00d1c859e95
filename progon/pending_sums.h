#pragma once
// The sums of the pending pivots' updates of the blocked front update.

#include <cstddef>
#include <cstdint>

namespace progon {

// out(i, c) = sum over q = 0..k-1 of a(i, q) * b(q, c) for i < m, c < n, where a(i, q) is
// a[i + q*ld], b(q, c) is b[c + q*ld] and out(i, c) is out[i + c*ldo]. Every sum starts from 0
// and adds the products in increasing q, each product and each sum rounded to double: the bits
// of an entry depend only on its k pairs of factors, not on m, n, the tile that formed it or the
// processor, so a front entry gets the same sum whether its column, its row or its band was
// brought up to date.
void PendingSums(double* out, std::size_t ldo, const double* a, const double* b, std::size_t ld,
                 std::int32_t m, std::int32_t n, std::int32_t k);

}  // namespace progon
