#pragma once
// Tool-contact terms of the element equations: the contact values of the element slots, the
// contact surface each slot carries, the normal penalty, the friction drag, the friction power
// of the contact, and the sliding speeds they use.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "plovar/analysis/flow_element.h"

namespace plovar {

struct SolverState;
struct EdgeTable;

// ---------------------------------------------------------------------------------------------
// The tool-contact values of the six nodes of one element, as the penalty and friction terms
// read them.

// Values of one element slot. A node without a contact record keeps the zero frame, targets,
// sliding speed and factors, and so the contact pressure 0.
struct ContactSlot {
  std::int32_t kode = 0;
  double mu = 0.0;              // viscosity visc(n)
  double sigma = 0.0;           // flow stress sigi(n) (shear flow stress)
  double p = 0.0;               // contact pressure: max(0, -n.s.n) of the stress on the tool
  std::array<double, 2> nrm{};  // unit normal of the contact frame
  std::array<double, 2> tng{};  // unit tangent of the contact frame
  double xn = 0.0;              // normal target
  double xt = 0.0;              // tangential target
  double vref = 0.0;            // sliding speed
  double fric = 0.0;            // friction factor
  double pen = 0.0;             // penalty multiplier
};

using ContactSlots = std::array<ContactSlot, kSlots>;

// Adds k * a a^T to the two velocity equations of slot i and k * a * target to their
// right-hand sides: the penalty form of a . (u_i, v_i) = target with stiffness k.
void AddSlotProjection(std::int32_t i, double k, const std::array<double, 2>& a, double target,
                       std::span<double> est, std::span<double> r, std::int32_t ncn);

// The pressure the stress (s11, s22, s12, hoop aside) puts on a tool of unit normal n:
// max(0, -(n1^2 s11 + 2 n1 n2 s12 + n2^2 s22)). A tensile normal stress is no contact pressure.
double ContactPressure(const std::array<double, 2>& n, double s11, double s22, double s12);

// Gathers the slot values of element e from the node arrays and contact-node records.
ContactSlots GatherContactSlots(const SolverState& s, std::int32_t e);

// ---------------------------------------------------------------------------------------------
// The contact surface each slot of an element carries.

// Surface of the tool sides of one element (its contact sides whose two corners are both
// tool-contact nodes, codes with a frame), slot by slot: the surface share
// share_i = sum over the element's tool sides through slot i of the integral of N_i r ds
// along the side (mm^2: the surface per radian of circumference, as the flow matrix weighs its
// volume), and the same with each side's part divided by the side's length (mm).
struct SlotSurface {
  SlotValues share{};
  SlotValues sharePerLength{};
};

// The integrals of N_j r ds of the three nodes (first corner, mid-side, second corner) of a
// quadratic side with node coordinates (r_j, z_j), by the side's three-point Gauss rule; exact
// for straight sides.
std::array<double, 3> SideShares(const EdgeTable& edge, const std::array<double, 3>& r,
                                 const std::array<double, 3>& z);

// Length of a side from corner (ra, za) to corner (rb, zb).
double SideLength(double ra, double za, double rb, double zb);

// The tool surface of element e from its contact-side links; zero without tool sides.
SlotSurface ContactSurface(const SolverState& s, std::int32_t e);

// ---------------------------------------------------------------------------------------------
// Normal penalty of the tool contact.

// Stiffness of the normal penalty over the flow's own: a node's penalty is
// kPenaltyScale * pen * mu * (its surface share over the side's length), a traction of
// kPenaltyScale * pen * mu / (side length) per unit of normal velocity. Relative to the flow
// matrix (mu r) this is the same on every mesh, so the leakage through the tool shrinks with
// the cells instead of growing.
inline constexpr double kPenaltyScale = 1000.0;

// For every slot with code 9 or 73 that carries contact surface, the penalty form of
// nr*u + nz*v = xn with stiffness P = kPenaltyScale * pen * mu * sharePerLength, added to the
// slot's two velocity equations. A state in which nothing moves (vmax = 0) gets no penalty:
// there is no flow to hold on the tool, and targets other than 0 (the override variant's)
// would set it moving.
void ContactPenalty(const ContactSlots& slots, const SlotSurface& surface, double vmax,
                    std::span<double> est, std::span<double> r, std::int32_t ncn);

// The same for element e of the state.
void ContactPenalty(const SolverState& s, std::int32_t e, std::span<double> est,
                    std::span<double> r, std::int32_t ncn);

// ---------------------------------------------------------------------------------------------
// Tangential friction drag of the tool contact.

// Friction stress of the law: tau = fric * sigma * (1 - exp(-0.722 p / sigma)), 0.722 in
// single precision: Coulomb-like 0.722 fric at low pressure, saturating at fric times the shear
// flow stress.
double FrictionStress(const ContactSlot& c);

// For every slot with code 9, 11, 73 or 75 that carries contact surface: the drag
// G = tau * share / vr, with vr the sliding speed raised to at least vmax*1e-4, acting along
// t = (-|tng1|, |tng2|) towards the tangential target xt. A node sliding at vr then feels the
// force tau * share, the law's traction over its part of the contact surface. A node whose
// sliding speed is still 0 (only possible when vmax = 0) gets no friction.
void ContactFriction(const ContactSlots& slots, const SlotSurface& surface, double vmax,
                     std::span<double> est, std::span<double> r, std::int32_t ncn);

// The same for element e of the state.
void ContactFriction(const SolverState& s, std::int32_t e, std::span<double> est,
                     std::span<double> r, std::int32_t ncn);

// ---------------------------------------------------------------------------------------------
// Power of the tool friction.

// The friction power of element e per radian: over its contact sides whose two corners both add
// friction power (code 73), sum of tau * share * speed of the side's three slots that receive
// friction, speed the node's speed (the tool is at rest).
double ContactFrictionPower(const SolverState& s, std::int32_t e);

// ---------------------------------------------------------------------------------------------
// Heat of the tool friction along the tool.

// The heat flux the friction makes at one node of the tool: tau * speed (MPa m/s, that is
// MW/m^2), at the node's axial position.
struct ToolHeat {
  double z = 0.0;
  double flux = 0.0;
};

// Every node that feels friction on a tool side, once, by axial position: the flux of the
// friction the flow feels there (the law's stress at the contact pressure, times the node's
// speed against the tool at rest).
std::vector<ToolHeat> ToolFrictionHeat(const SolverState& s);

// The flux at axial position z, linear between the nodes; 0 outside the tool's nodes (and
// without any).
double ToolHeatAt(std::span<const ToolHeat> heat, double z);

// ---------------------------------------------------------------------------------------------
// Sliding speeds of the contact nodes from the current velocities.

// vref of every contact-node record = speed of its node, or |v1| for codes 10 and 74.
void ContactSpeed(SolverState& s);

}  // namespace plovar
