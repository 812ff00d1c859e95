#pragma once
// Tool-contact terms of the element equations: the contact values of the element slots, the side
// measure, the normal penalty, the friction drag, and the sliding speeds they use.

#include <array>
#include <cstdint>
#include <span>

#include "plovar/analysis/flow_element.h"

namespace plovar {

struct SolverState;

// ---------------------------------------------------------------------------------------------
// The tool-contact values of the six nodes of one element, as the penalty and friction terms
// read them.

// Values of one element slot. A node without a contact record keeps the zero frame, targets,
// sliding speed and factors.
struct ContactSlot {
  std::int32_t kode = 0;
  double r = 0.0;               // radius, coord(1, n)
  double mu = 0.0;              // viscosity visc(n)
  double sigma = 0.0;           // flow stress sigi(n)
  double s = 0.0;               // |s11(n)|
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

// Gathers the slot values of element e from the node arrays and contact-node records.
ContactSlots GatherContactSlots(const SolverState& s, std::int32_t e);

// ---------------------------------------------------------------------------------------------
// Side measure of an element: the edge Jacobians of its contact sides summed with the weights
// of the three-point side rule.

// L = sum over the contact sides of e of sum_k detj(k) * g(k); 0 without contact sides.
double SideMeasure(const SolverState& s, std::int32_t e);

// ---------------------------------------------------------------------------------------------
// Normal penalty of the tool contact.

// For every slot with code 9 or 73, the penalty form of nr*u + nz*v = xn with stiffness
// P = L * mu * pen * 100 * vmax, added to the slot's two velocity equations. Nothing is added
// when the side measure L is at most 1e-9.
void ContactPenalty(const ContactSlots& slots, double L, double vmax, std::span<double> est,
                    std::span<double> r, std::int32_t ncn);

// The same for element e of the state.
void ContactPenalty(const SolverState& s, std::int32_t e, std::span<double> est,
                    std::span<double> r, std::int32_t ncn);

// ---------------------------------------------------------------------------------------------
// Tangential friction drag of the tool contact.

// For every slot with code 9, 11, 73 or 75: friction stress tau = fric*sigma*(1 - exp(-0.722 s/
// sigma)), drag G = g_i * 3e-4 * L * r * tau / vr with vr the sliding speed raised to at least
// vmax*1e-4 and g_i = 5/9 (corner) or 8/9 (mid-side), acting along t = (-|tng1|, |tng2|)
// towards the tangential target xt. A node whose sliding speed is still 0 (only possible when
// vmax = 0) gets no friction.
void ContactFriction(const ContactSlots& slots, double L, double vmax, std::span<double> est,
                     std::span<double> r, std::int32_t ncn);

// The same for element e of the state.
void ContactFriction(const SolverState& s, std::int32_t e, std::span<double> est,
                     std::span<double> r, std::int32_t ncn);

// ---------------------------------------------------------------------------------------------
// Sliding speeds of the contact nodes from the current velocities.

// vref of every contact-node record = speed of its node, or |v1| for codes 10 and 74.
void ContactSpeed(SolverState& s);

}  // namespace plovar
