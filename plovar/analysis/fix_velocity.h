#pragma once
// Prescribed velocity components, imposed on the element equations by the node codes.

#include <cstdint>
#include <span>

#include "plovar/analysis/element_unknowns.h"

namespace plovar {

struct SolverState;

// The velocity component a node code prescribes: component 0 (none), 1 (radial) or 2 (axial),
// and its value given the node's input velocity (v1, v2).
struct PrescribedComponent {
  std::int32_t component = 0;
  double value = 0.0;
};

// The component the code fixes by the node code table (node_codes.h), with its value.
PrescribedComponent PrescribedByCode(std::int32_t kode, double v1, double v2);

// Imposes the prescribed components of the six slots, in slot order, on the element matrix
// and right-hand side through FixDof.
void FixVelocity(const std::array<std::int32_t, kSlots>& kode, const SlotValues& v1,
                 const SlotValues& v2, std::span<double> est, std::span<double> r,
                 std::int32_t ncn);

// The same for element e of the state, with the node codes and input velocities of its nodes.
void FixVelocity(const SolverState& s, std::int32_t e, std::span<double> est, std::span<double> r,
                 std::int32_t ncn);

}  // namespace plovar
