/*
 * Translates node codes into prescribed velocity components and imposes them on the equations of
 * one element. The state overload gathers codes and input velocities by node and forwards them to
 * the slot overload, which asks PrescribedByCode about each slot.
 */
#include "plovar/analysis/fix_velocity.h"

#include "plovar/analysis/elem_gather.h"
#include "plovar/frame/node_codes.h"
#include "plovar/frame/solver_state.h"
#include "progon/fix_dof.h"

namespace plovar {

PrescribedComponent PrescribedByCode(std::int32_t kode, double v1, double v2) {
  switch (NodeCodeOf(kode).fixes) {
    case FixedVelocity::kRadialZero:
      // The input velocity v1 is ignored for this code.
      return {1, 0.0};
    case FixedVelocity::kRadialInput:
      return {1, v1};
    case FixedVelocity::kAxialInput:
      return {2, v2};
    // Ends in the default result, component 0, which FixVelocity skips.
    case FixedVelocity::kNone:
      break;
  }
  return {};
}

void FixVelocity(const std::array<std::int32_t, kSlots>& kode, const SlotValues& v1,
                 const SlotValues& v2, std::span<double> est, std::span<double> r,
                 std::int32_t ncn) {
  for (std::int32_t i = 1; i <= kSlots; ++i) {
    const PrescribedComponent fix = PrescribedByCode(kode[i - 1], v1[i - 1], v2[i - 1]);
    if (fix.component == 0) continue;
    // For slot 2 the radial component is unknown 2, the axial one unknown 6 + 2 = 8.
    const std::int32_t m = fix.component == 1 ? PosU(i) : PosV(i);
    progon::FixDof(m, fix.value, ncn, est, r);
  }
}

void FixVelocity(const SolverState& s, std::int32_t e, std::span<double> est, std::span<double> r,
                 std::int32_t ncn) {
  const SlotNodes nodes = ElemNodes(s, e);
  FixVelocity(Gather(s.kode, nodes), Gather(s.vel, 1, nodes), Gather(s.vel, 2, nodes), est, r, ncn);
}

}  // namespace plovar
