#pragma once
// Tangential friction drag of the tool contact.

#include <cstdint>
#include <span>

#include "plovar/analysis/contact_slots.h"

namespace plovar {

struct SolverState;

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

}  // namespace plovar
