/*
 * Builds the tool-contact part of the element equations, and the friction power and heat that
 * follow from the same friction law. Node values are gathered into slots and the tool sides are
 * integrated into a surface per slot; penalty and friction combine the two into springs added to
 * the matrix and right-hand side. ContactSpeed has to run after the velocities change and before
 * friction is added, because the drag divides by the stored vref, whereas power and heat take the
 * node speed directly.
 */
#include "plovar/analysis/contact_terms.h"

#include <algorithm>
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
  // With k = 100, a = (0.6, 0.8) and target 2 the matrix gains 36, 48, 48 and 64 and the
  // right-hand side 120 and 160. Both rows state 0.6 u + 0.8 v = 2, so motion across a stays free.
  K(u, u) += k * a[0] * a[0];
  K(u, v) += k * a[0] * a[1];
  K(v, u) += k * a[1] * a[0];
  K(v, v) += k * a[1] * a[1];
  r[u - 1] += k * a[0] * target;
  r[v - 1] += k * a[1] * target;
}

double ContactPressure(const std::array<double, 2>& n, double s11, double s22, double s12) {
  // For n = (0.6, 0.8), s11 = -100, s22 = -50 and s12 = 10 this is -36 + 9.6 - 32 = -58.4, hence a
  // pressure of 58.4.
  const double normal = n[0] * n[0] * s11 + 2.0 * n[0] * n[1] * s12 + n[1] * n[1] * s22;
  return normal < 0.0 ? -normal : 0.0;
}

ContactSlots GatherContactSlots(const SolverState& s, std::int32_t e) {
  ContactSlots slots{};
  for (std::int32_t i = 1; i <= kSlots; ++i) {
    const std::int32_t n = std::abs(s.elnod(i, e));
    ContactSlot& c = slots[i - 1];
    c.kode = s.kode(n);
    c.mu = s.visc(n);
    c.sigma = s.sigi(n);
    const std::int32_t k = s.icnod(n);
    if (k < 1) continue;
    const ContactNode& cn = s.cnod(k);
    c.nrm = cn.nrm.v;
    c.tng = cn.tng.v;
    // The normal must be copied before this line, since the pressure is resolved along c.nrm.
    c.p = ContactPressure(c.nrm, s.s11(n), s.s22(n), s.s12(n));
    c.xn = cn.xn;
    c.xt = cn.xt;
    c.vref = cn.vref;
    c.fric = cn.fric;
    c.pen = cn.pen;
  }
  return slots;
}

// A straight side of length 2 at constant radius 3, with its mid-side node centred, gives shares
// 1, 4 and 1, which add up to radius times length.
std::array<double, 3> SideShares(const EdgeTable& edge, const std::array<double, 3>& r,
                                 const std::array<double, 3>& z) {
  std::array<double, 3> shares{};
  for (std::int32_t p = 1; p <= edge.nq; ++p) {
    double rp = 0.0, drdt = 0.0, dzdt = 0.0;
    for (std::int32_t j = 1; j <= 3; ++j) {
      rp += edge.sideN(j, p) * r[std::size_t(j - 1)];
      drdt += edge.sideDt(j, p) * r[std::size_t(j - 1)];
      dzdt += edge.sideDt(j, p) * z[std::size_t(j - 1)];
    }
    const double ds = 0.5 * edge.wt(p) * std::sqrt(drdt * drdt + dzdt * dzdt);
    for (std::int32_t j = 1; j <= 3; ++j) shares[std::size_t(j - 1)] += edge.sideN(j, p) * rp * ds;
  }
  return shares;
}

double SideLength(double ra, double za, double rb, double zb) {
  return std::sqrt((ra - rb) * (ra - rb) + (za - zb) * (za - zb));
}

namespace {

// Calls f(slot, share of the slot on the side, side length) for the three slots of every
// contact side of element e that lies on a tool: both its corners are tool-contact nodes (codes
// with a frame). A contact side with a corner of another contact code (an axis node, a node
// held radially on a free surface) is no tool surface. With powerOnly, only the sides whose two
// corners both add friction power.
template <class F>
void ForEachSideSlot(const SolverState& s, std::int32_t e, bool powerOnly, F&& f) {
  const ElementSides& links = s.elside(e);
  for (std::int32_t c = 1; c <= links.count; ++c) {
    const EdgeTable& edge = s.edge(links.edge(c));
    std::array<std::int32_t, 3> slot{}, node{};
    std::array<double, 3> r{}, z{};
    for (std::int32_t j = 1; j <= 3; ++j) {
      slot[std::size_t(j - 1)] = edge.nod(j);
      node[std::size_t(j - 1)] = std::abs(s.elnod(edge.nod(j), e));
      r[std::size_t(j - 1)] = s.coord(1, node[std::size_t(j - 1)]);
      z[std::size_t(j - 1)] = s.coord(2, node[std::size_t(j - 1)]);
    }
    // Entries 0 and 2 are the corners and entry 1 is the mid-side node, whose code has no say in
    // whether the side counts.
    const NodeCode first = NodeCodeOf(s.kode(node[0]));
    const NodeCode second = NodeCodeOf(s.kode(node[2]));
    if (!first.framed || !second.framed) continue;
    if (powerOnly && !(first.frictionPower && second.frictionPower)) continue;
    const std::array<double, 3> shares = SideShares(edge, r, z);
    // This is the straight distance between the corners, even when the mid-side node bends the
    // side.
    const double length = SideLength(r[0], z[0], r[2], z[2]);
    for (std::size_t j = 0; j < 3; ++j) f(slot[j], shares[j], length);
  }
}

}  // namespace

SlotSurface ContactSurface(const SolverState& s, std::int32_t e) {
  SlotSurface surface;
  ForEachSideSlot(s, e, false, [&surface](std::int32_t i, double share, double length) {
    surface.share[std::size_t(i - 1)] += share;
    // A corner slot can lie on two tool sides, so each part is divided by its own side's length
    // before summing. Parts 2 on length 1 and 3 on length 2 give share 5 and sharePerLength 3.5.
    surface.sharePerLength[std::size_t(i - 1)] += share / length;
  });
  return surface;
}

void ContactPenalty(const ContactSlots& slots, const SlotSurface& surface, double vmax,
                    std::span<double> est, std::span<double> r, std::int32_t ncn) {
  if (!(vmax > 0.0)) return;
  for (std::int32_t i = 1; i <= kSlots; ++i) {
    const ContactSlot& c = slots[i - 1];
    const double perLength = surface.sharePerLength[std::size_t(i - 1)];
    // A node can carry a penalty code while this element has no tool side through its slot; its
    // surface is then 0 and it is skipped here.
    if (!NodeCodeOf(c.kode).penalty || !(perLength > 0.0)) continue;
    const double P = kPenaltyScale * c.pen * c.mu * perLength;
    AddSlotProjection(i, P, c.nrm, c.xn, est, r, ncn);
  }
}

void ContactPenalty(const SolverState& s, std::int32_t e, std::span<double> est,
                    std::span<double> r, std::int32_t ncn) {
  if (s.elside(e).count == 0) return;  // no contact surface: nothing to add
  ContactPenalty(GatherContactSlots(s, e), ContactSurface(s, e), s.vmax, est, r, ncn);
}

// With fric = 0.5 and sigma = 100 the stress is 0 at p = 0, about 25.7 at p = 100, and approaches
// 50 for large p. Sigma must not be 0, because it divides the pressure.
double FrictionStress(const ContactSlot& c) {
  return c.fric * c.sigma * (1.0 - std::exp(-double(0.722f) * c.p / c.sigma));
}

void ContactFriction(const ContactSlots& slots, const SlotSurface& surface, double vmax,
                     std::span<double> est, std::span<double> r, std::int32_t ncn) {
  // The floor keeps the drag finite at sticking nodes: with vmax = 2 it is 0.0002, so a node with
  // vref = 0 gets G = 5000 * tau * share.
  const double vfloor = vmax * double(1.0e-4f);
  for (std::int32_t i = 1; i <= kSlots; ++i) {
    const ContactSlot& c = slots[i - 1];
    const double share = surface.share[std::size_t(i - 1)];
    if (!NodeCodeOf(c.kode).friction || !(share > 0.0)) continue;
    const double vr = vfloor > c.vref ? vfloor : c.vref;
    // Nothing moves anywhere (vmax = 0) and the node is at rest: the drag has no speed to
    // scale with and would be infinite; the node is left without friction.
    if (!(vr > 0.0)) continue;
    // Forcing the signs makes the direction independent of how the stored tangent is oriented:
    // (0.6, -0.8) and (-0.6, 0.8) both become (-0.6, 0.8).
    const std::array<double, 2> t{-std::abs(c.tng[0]), std::abs(c.tng[1])};
    const double G = FrictionStress(c) * share / vr;
    AddSlotProjection(i, G, t, c.xt, est, r, ncn);
  }
}

void ContactFriction(const SolverState& s, std::int32_t e, std::span<double> est,
                     std::span<double> r, std::int32_t ncn) {
  if (s.elside(e).count == 0) return;  // no contact surface: nothing to add
  ContactFriction(GatherContactSlots(s, e), ContactSurface(s, e), s.vmax, est, r, ncn);
}

double ContactFrictionPower(const SolverState& s, std::int32_t e) {
  if (s.elside(e).count == 0) return 0.0;
  const ContactSlots slots = GatherContactSlots(s, e);
  const SlotNodes nodes = ElemNodes(s, e);
  double power = 0.0;
  ForEachSideSlot(s, e, true, [&](std::int32_t i, double share, double /*length*/) {
    const ContactSlot& c = slots[std::size_t(i - 1)];
    if (!NodeCodeOf(c.kode).friction) return;
    // The node's own speed is used rather than vr, so the floor of the drag does not enter the
    // power.
    power += FrictionStress(c) * share * NodeSpeed(s, nodes[std::size_t(i - 1)]);
  });
  return power;
}

std::vector<ToolHeat> ToolFrictionHeat(const SolverState& s) {
  std::vector<ToolHeat> heat;
  if (s.ncside < 1) return heat;  // no contact side: no tool
  // The marks outlive the element loop, so a node shared by several elements is entered once.
  // Which element comes first does not matter, as the slot's stress depends on node data alone.
  std::vector<char> taken(s.nnod > 0 ? std::size_t(s.nnod) : 0, 0);
  for (std::int32_t e = 1; e <= s.nel; ++e) {
    if (s.elside(e).count == 0) continue;
    const ContactSlots slots = GatherContactSlots(s, e);
    const SlotNodes nodes = ElemNodes(s, e);
    ForEachSideSlot(s, e, false, [&](std::int32_t i, double /*share*/, double /*length*/) {
      const std::int32_t node = nodes[std::size_t(i - 1)];
      const ContactSlot& c = slots[std::size_t(i - 1)];
      if (!NodeCodeOf(c.kode).friction || taken[std::size_t(node - 1)]) return;
      taken[std::size_t(node - 1)] = 1;
      heat.push_back({s.coord(2, node), FrictionStress(c) * NodeSpeed(s, node)});
    });
  }
  // ToolHeatAt searches by bisection and takes the first and last entries as the tool's ends, so
  // it relies on this order.
  std::sort(heat.begin(), heat.end(),
            [](const ToolHeat& a, const ToolHeat& b) { return a.z < b.z; });
  return heat;
}

double ToolHeatAt(std::span<const ToolHeat> heat, double z) {
  if (heat.empty() || z < heat.front().z || z > heat.back().z) return 0.0;
  // Finds the first entry at or beyond z; the range check above ensures there is one. At the
  // lowest position it has no left neighbour, and its flux is returned as it is.
  const auto above = std::lower_bound(heat.begin(), heat.end(), z,
                                      [](const ToolHeat& h, double at) { return h.z < at; });
  if (above == heat.begin()) return above->flux;
  const ToolHeat& b = *above;
  const ToolHeat& a = *(above - 1);
  if (!(b.z > a.z)) return b.flux;
  // Between entries (z 0, flux 10) and (z 2, flux 20), z = 0.5 gives 10 + 10 * 0.5 / 2 = 12.5.
  return a.flux + (b.flux - a.flux) * (z - a.z) / (b.z - a.z);
}

void ContactSpeed(SolverState& s) {
  for (std::int32_t k = 1; k <= s.ncnod; ++k) {
    ContactNode& c = s.cnod(k);
    const std::int32_t n = c.node;
    c.vref = NodeSpeed(s, n);
    // Replaces the full speed just stored: under such a code a node with velocity (-3, 4) gets 3.
    if (NodeCodeOf(s.kode(n)).radialSliding) c.vref = std::abs(s.vel(1, n));
  }
}

}  // namespace plovar
