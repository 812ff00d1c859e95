#pragma once
// Unknowns of one flow element in the order the frontal solver hands them to the element
// routine: radial velocities of slots 1..6, axial velocities of slots 1..6, mean stresses of
// corner slots 1..3 (positions 1..15, 1-based).

#include <array>
#include <cstdint>

namespace plovar {

inline constexpr std::int32_t kSlots = 6;        // velocity nodes per element
inline constexpr std::int32_t kCornerSlots = 3;  // mean-stress nodes per element
inline constexpr std::int32_t kElemUnknowns = 2 * kSlots + kCornerSlots;  // ncn = 15

// One value per element slot, slot i at [i - 1].
using SlotValues = std::array<double, kSlots>;

// Element unknown positions of slot i (1-based).
constexpr std::int32_t PosU(std::int32_t i) { return i; }
constexpr std::int32_t PosV(std::int32_t i) { return kSlots + i; }
constexpr std::int32_t PosP(std::int32_t i) { return 2 * kSlots + i; }

}  // namespace plovar
