#include "kestriva/analysis/apply_bc.h"

#include "common/one_based.h"
#include "kestriva/model/boundary_codes.h"
#include "progon/fix_dof.h"

namespace kestriva {

int CornerPrescriptions(int k, const CornerBC& corner, std::array<Prescription, 2>& out) {
  const int xk = k;
  const int yk = kNen + k;
  const BoundaryRule rule = BoundaryRuleOf(corner.code);
  int count = 0;
  if (rule.radialZero) out[static_cast<std::size_t>(count++)] = Prescription{xk, 0.0};
  if (rule.vertical == VerticalFix::kZero) {
    out[static_cast<std::size_t>(count++)] = Prescription{yk, 0.0};
  } else if (rule.vertical == VerticalFix::kPrescribed) {
    out[static_cast<std::size_t>(count++)] = Prescription{yk, corner.uy};
  }
  return count;
}

void ApplyBC(const std::array<CornerBC, kNen>& corners, std::span<double> K,
             std::span<double> f) {
  for (int k = 1; k <= kNen; ++k) {
    std::array<Prescription, 2> fixed{};
    const int count =
        CornerPrescriptions(k, common::At1(std::span<const CornerBC>(corners), k), fixed);
    for (int i = 0; i < count; ++i) {
      const Prescription& p = fixed[static_cast<std::size_t>(i)];
      progon::FixDof(p.dof, p.value, kElemDofs, K, f);
    }
  }
}

}  // namespace kestriva
