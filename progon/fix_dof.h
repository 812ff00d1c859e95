#pragma once
// A known value of one unknown imposed on an element matrix before assembly.

#include <span>

namespace progon {

// Imposes u_m = v (m 1-based) on an element matrix of order n (column by column) and its
// right-hand side; the diagonal est(m, m) is kept, so a symmetric matrix stays symmetric.
void FixDof(int m, double v, int n, std::span<double> est, std::span<double> r);

}  // namespace progon
