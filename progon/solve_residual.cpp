/*
 * Measures how well a solution meets its equations by multiplying element by element, without an
 * assembled matrix, and comparing the summed products with the summed right-hand sides.
 */
#include "progon/solve_residual.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "progon/progon_internal.h"

namespace progon {

double RelativeResidual(const Problem& problem, const ElementRoutine& element, std::int32_t kform,
                        std::span<const double> x) {
  const auto ncn = static_cast<std::size_t>(problem.ncn());
  const auto neq = static_cast<std::size_t>(problem.neq());
  std::vector<double> est(ncn * ncn), r(ncn), kx(neq, 0.0), f(neq, 0.0);
  std::vector<std::int32_t> list(ncn);
  for (std::int32_t e = 1; e <= problem.nel; ++e) {
    ElemContrib(problem, element, e, list, kform, est, r);
    for (std::size_t k = 0; k < ncn; ++k) {
      // List entries are 1-based and may be negative as last-element marks.
      const auto row = static_cast<std::size_t>(std::abs(list[k]) - 1);
      double sum = 0.0;
      for (std::size_t l = 0; l < ncn; ++l) {
        sum += est[k + l * ncn] * x[static_cast<std::size_t>(std::abs(list[l]) - 1)];
      }
      kx[row] += sum;
      f[row] += r[k];
    }
  }
  double residual = 0.0, scale = 0.0;
  for (std::size_t i = 0; i < neq; ++i) {
    residual = std::max(residual, std::fabs(kx[i] - f[i]));
    scale = std::max(scale, std::fabs(f[i]));
  }
  // A residual of 0.002 against a largest load of 4 gives 0.0005; a zero right-hand side leaves
  // the residual absolute, avoiding a division by zero.
  return scale > 0.0 ? residual / scale : residual;
}

}  // namespace progon
