#include "kestriva/analysis/apply_bc.h"

#include "progon/element_helpers.h"

namespace kestriva {

int CornerPrescriptions(int k, const CornerBC& corner, std::array<Prescription, 2>& out) {
  const int xk = k;
  const int yk = kCorners + k;
  switch (corner.code) {
    case 8:
      out = {Prescription{xk, 0.0}, Prescription{yk, 0.0}};
      return 2;
    case 9:
      out = {Prescription{xk, 0.0}, Prescription{yk, corner.uy}};
      return 2;
    case 10:
      out[0] = Prescription{yk, corner.uy};
      return 1;
    case 11:
      out[0] = Prescription{yk, 0.0};
      return 1;
    case 12:
      out[0] = Prescription{xk, 0.0};
      return 1;
    default:
      return 0;
  }
}

void ApplyBC(const std::array<CornerBC, kCorners>& corners, std::span<double> K,
             std::span<double> f) {
  for (int k = 1; k <= kCorners; ++k) {
    std::array<Prescription, 2> fixed{};
    const int count = CornerPrescriptions(k, corners[static_cast<std::size_t>(k - 1)], fixed);
    for (int i = 0; i < count; ++i) {
      const Prescription& p = fixed[static_cast<std::size_t>(i)];
      progon::FixDof(p.dof, p.value, kElemDofs, K, f);
    }
  }
}

}  // namespace kestriva
