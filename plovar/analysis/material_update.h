#pragma once
// Material state of the rigid-viscoplastic flow: the nodal rates, flow stress, viscosity and
// stresses from the current velocities, and the nodal mean stress of the solution.

#include <cstdint>

namespace plovar {

struct SolverState;

// ---------------------------------------------------------------------------------------------
// Material state from the current velocity field.

// Recomputes, for the nodes 1..n, the strain-rate components er11..er33, the effective rate
// eri, the flow stress sigi (area-weighted averages of the element values), the viscosity
// visc = sigi/min(eri, 100) and the stresses s11..s33 (deviator 2*sigi/eri*rate plus smean),
// and sets Krit_Gs, the relative change of the mean viscosity.
void MaterialUpdate(SolverState& s, std::int32_t n);

// ---------------------------------------------------------------------------------------------
// Nodal mean stress from the solution.

// smean of corner node j = the mean-stress unknown 2*nnod + j; every mid-side node then takes
// the mean of the two corners it lies between (element by element).
void MeanStressUpdate(SolverState& s);

}  // namespace plovar
