/*
 * Copies the node arrays and contact records of an element into slots, and adds the spring of a
 * single slot on top of what est and r already hold.
 */
#include "plovar/analysis/contact_slots.h"

#include <cmath>
#include <cstdlib>

#include "plovar/frame/solver_state.h"

namespace plovar {

void AddSlotProjection(std::int32_t i, double k, const std::array<double, 2>& a, double target,
                       std::span<double> est, std::span<double> r, std::int32_t ncn) {
  const common::MatrixView<double> K(est, ncn);
  const std::int32_t u = PosU(i);
  const std::int32_t v = PosV(i);
  K(u, u) += k * a[0] * a[0];
  K(u, v) += k * a[0] * a[1];
  K(v, u) += k * a[1] * a[0];
  K(v, v) += k * a[1] * a[1];
  r[u - 1] += k * a[0] * target;
  r[v - 1] += k * a[1] * target;
}

ContactSlots GatherContactSlots(const SolverState& s, std::int32_t e) {
  ContactSlots slots{};
  for (std::int32_t i = 1; i <= kSlots; ++i) {
    const std::int32_t n = std::abs(s.elnod(i, e));
    ContactSlot& c = slots[i - 1];
    c.kode = s.kode(n);
    c.r = s.coord(1, n);
    c.mu = s.visc(n);
    c.sigma = s.sigi(n);
    c.s = std::abs(s.s11(n));
    const std::int32_t k = s.icnod(n);
    // Record numbers start at 1, so a smaller one means the node has no contact record. Its normal
    // and tangent stay zero, and a projection along them adds nothing whatever the node code says.
    if (k < 1) continue;
    const ContactNode& cn = s.cnod(k);
    c.nrm = cn.nrm.v;
    c.tng = cn.tng.v;
    c.xn = cn.xn;
    c.xt = cn.xt;
    c.vref = cn.vref;
    c.fric = cn.fric;
    c.pen = cn.pen;
  }
  return slots;
}

}  // namespace plovar
