/*
 * Holds contact nodes to their normal velocity target by adding one stiff spring per slot to the
 * element equations; the element overload only collects the slots and side measure for the slot
 * overload.
 */
#include "plovar/analysis/contact_penalty.h"

#include "plovar/analysis/side_measure.h"
#include "plovar/frame/node_codes.h"
#include "plovar/frame/solver_state.h"

namespace plovar {

void ContactPenalty(const ContactSlots& slots, double L, double vmax, std::span<double> est,
                    std::span<double> r, std::int32_t ncn) {
  if (L <= double(1.0e-9f)) return;
  for (std::int32_t i = 1; i <= kSlots; ++i) {
    const ContactSlot& c = slots[i - 1];
    if (!NodeCodeOf(c.kode).penalty) continue;
    // The stiffness grows with vmax, so in a state at rest it is 0 and the call adds only zeros.
    const double P = L * c.mu * c.pen * 100.0 * vmax;
    AddSlotProjection(i, P, c.nrm, c.xn, est, r, ncn);
  }
}

void ContactPenalty(const SolverState& s, std::int32_t e, std::span<double> est,
                    std::span<double> r, std::int32_t ncn) {
  if (s.elside(e).count == 0) return;  // L = 0: nothing to add
  ContactPenalty(GatherContactSlots(s, e), SideMeasure(s, e), s.vmax, est, r, ncn);
}

}  // namespace plovar
