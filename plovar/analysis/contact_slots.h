#pragma once
// The tool-contact values of the six nodes of one element, as the penalty and friction terms
// read them.

#include <array>
#include <cstdint>
#include <span>

#include "plovar/analysis/element_unknowns.h"

namespace plovar {

struct SolverState;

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

}  // namespace plovar
