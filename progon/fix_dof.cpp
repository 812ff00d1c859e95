/*
 * Fixes one unknown of an element system in place, before assembly.
 */
#include "progon/fix_dof.h"

#include "common/one_based.h"

namespace progon {

void FixDof(int m, double v, int n, std::span<double> est, std::span<double> r) {
  const common::MatrixView<double> K(est, n);
  for (int j = 1; j <= n; ++j) {
    if (j != m) K(m, j) = 0.0;
  }
  common::At1(r, m) = K(m, m) * v;
  for (int j = 1; j <= n; ++j) {
    if (j == m) continue;
    // Must come before the zeroing below, which destroys K(j, m).
    common::At1(r, j) -= K(j, m) * v;
    K(j, m) = 0.0;
  }
}

}  // namespace progon
