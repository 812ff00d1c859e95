/*
 * Turns each element corner's boundary code or sliding state into prescribed displacements and
 * imposes them on the element's K and f. CornerPrescriptions picks the values for one corner, and
 * ApplyBC passes them to FixDof in corner order, x before y.
 */
#include "kestriva/analysis/apply_bc.h"

#include "common/one_based.h"
#include "kestriva/model/boundary_codes.h"
#include "progon/fix_dof.h"

namespace kestriva {

namespace {

// Unchecked: items holds two entries, so a corner may append at most one x and one y.
void Append(CornerPrescriptionList& list, Prescription p) {
  list.items[static_cast<std::size_t>(list.count++)] = p;
}

}  // namespace

CornerPrescriptionList CornerPrescriptions(int k, const CornerBC& corner) {
  const int xk = k;
  // Corner 3 has x unknown 3 and y unknown 7.
  const int yk = kNen + k;
  const BoundaryRule rule = BoundaryRuleOf(corner.code);
  CornerPrescriptionList out;
  // Sliding overrides the code's rule, because xk and yk then mean the normal and tangential
  // directions.
  if (corner.sliding) {
    Append(out, Prescription{xk, corner.un});
    if (corner.stuck) Append(out, Prescription{yk, corner.ut});
    return out;
  }
  if (rule.radialZero) Append(out, Prescription{xk, 0.0});
  if (rule.vertical == VerticalFix::kZero) {
    Append(out, Prescription{yk, 0.0});
  } else if (rule.vertical == VerticalFix::kPrescribed) {
    Append(out, Prescription{yk, corner.uy});
  }
  return out;
}

void ApplyBC(const std::array<CornerBC, kNen>& corners, std::span<double> K, std::span<double> f) {
  for (int k = 1; k <= kNen; ++k) {
    const CornerPrescriptionList fixed =
        CornerPrescriptions(k, common::At1(std::span<const CornerBC>(corners), k));
    for (const Prescription& p : fixed.list()) progon::FixDof(p.dof, p.value, kElemDofs, K, f);
  }
}

}  // namespace kestriva
