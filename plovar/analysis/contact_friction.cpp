#include "plovar/analysis/contact_friction.h"

#include <cmath>

#include "plovar/analysis/side_measure.h"
#include "plovar/frame/node_codes.h"
#include "plovar/frame/solver_state.h"

namespace plovar {

void ContactFriction(const ContactSlots& slots, double L, double vmax, std::span<double> est,
                     std::span<double> r, std::int32_t ncn) {
  const double vfloor = vmax * double(1.0e-4f);
  for (std::int32_t i = 1; i <= kSlots; ++i) {
    const ContactSlot& c = slots[i - 1];
    if (!NodeCodeOf(c.kode).friction) continue;
    const double vr = vfloor > c.vref ? vfloor : c.vref;
    // Nothing moves anywhere (vmax = 0) and the node is at rest: the drag has no speed to
    // scale with and would be infinite; the node is left without friction.
    if (!(vr > 0.0)) continue;
    const std::array<double, 2> t{-std::abs(c.tng[0]), std::abs(c.tng[1])};
    const double g = i <= kCornerSlots ? double(5.0f / 9.0f) : double(8.0f / 9.0f);
    const double tau = c.fric * c.sigma * (1.0 - std::exp(-double(0.722f) * c.s / c.sigma));
    const double G = g * double(3.0e-4f) * L * c.r * tau / vr;
    AddSlotProjection(i, G, t, c.xt, est, r, ncn);
  }
}

void ContactFriction(const SolverState& s, std::int32_t e, std::span<double> est,
                     std::span<double> r, std::int32_t ncn) {
  if (s.elside(e).count == 0) return;  // L = 0: nothing to add
  ContactFriction(GatherContactSlots(s, e), SideMeasure(s, e), s.vmax, est, r, ncn);
}

}  // namespace plovar
