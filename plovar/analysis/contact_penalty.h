#pragma once
// Normal penalty of the tool contact.

#include <cstdint>
#include <span>

#include "plovar/analysis/contact_slots.h"

namespace plovar {

struct SolverState;

// For every slot with code 9 or 73, the penalty form of nr*u + nz*v = xn with stiffness
// P = L * mu * pen * 100 * vmax, added to the slot's two velocity equations. Nothing is added
// when the side measure L is at most 1e-9.
void ContactPenalty(const ContactSlots& slots, double L, double vmax, std::span<double> est,
                    std::span<double> r, std::int32_t ncn);

// The same for element e of the state.
void ContactPenalty(const SolverState& s, std::int32_t e, std::span<double> est,
                    std::span<double> r, std::int32_t ncn);

}  // namespace plovar
