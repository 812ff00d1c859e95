#pragma once
// Material state of the rigid-viscoplastic flow from the current velocity field.

#include <cstdint>

namespace plovar {

struct SolverState;

// Recomputes, for the nodes 1..n, the strain-rate components er11..er33, the effective rate
// eri, the flow stress sigi (area-weighted averages of the element values), the viscosity
// visc = sigi/min(eri, 100) and the stresses s11..s33 (deviator 2*sigi/eri*rate plus smean),
// and sets Krit_Gs, the relative change of the mean viscosity.
void MaterialUpdate(SolverState& s, std::int32_t n);

}  // namespace plovar
