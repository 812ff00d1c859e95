#include "plovar/analysis/contact_terms.h"

#include <cmath>
#include <cstdlib>

#include "plovar/state/flow_measures.h"
#include "plovar/state/node_codes.h"
#include "plovar/state/solver_state.h"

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

double SideMeasure(const SolverState& s, std::int32_t e) {
  const ElementSides& links = s.elside(e);
  double L = 0.0;
  for (std::int32_t c = 1; c <= links.count; ++c) {
    const ContactSide& side = s.cside(links.side(c));
    const EdgeTable& edge = s.edge(links.edge(c));
    for (std::int32_t k = 1; k <= 3; ++k) L += side.detj(k) * edge.wt(k);
  }
  return L;
}

void ContactPenalty(const ContactSlots& slots, double L, double vmax, std::span<double> est,
                    std::span<double> r, std::int32_t ncn) {
  if (L <= double(1.0e-9f)) return;
  for (std::int32_t i = 1; i <= kSlots; ++i) {
    const ContactSlot& c = slots[i - 1];
    if (!NodeCodeOf(c.kode).penalty) continue;
    const double P = L * c.mu * c.pen * 100.0 * vmax;
    AddSlotProjection(i, P, c.nrm, c.xn, est, r, ncn);
  }
}

void ContactPenalty(const SolverState& s, std::int32_t e, std::span<double> est,
                    std::span<double> r, std::int32_t ncn) {
  if (s.elside(e).count == 0) return;  // L = 0: nothing to add
  ContactPenalty(GatherContactSlots(s, e), SideMeasure(s, e), s.vmax, est, r, ncn);
}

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

void ContactSpeed(SolverState& s) {
  for (std::int32_t k = 1; k <= s.ncnod; ++k) {
    ContactNode& c = s.cnod(k);
    const std::int32_t n = c.node;
    c.vref = NodeSpeed(s, n);
    if (NodeCodeOf(s.kode(n)).radialSliding) c.vref = std::abs(s.vel(1, n));
  }
}

}  // namespace plovar
