#pragma once
// Material state of the rigid-viscoplastic flow: the nodal rates, flow stress, viscosity and
// stresses from the current velocities, and the nodal mean stress of the solution.

#include <cstdint>

namespace plovar {

struct SolverState;

// ---------------------------------------------------------------------------------------------
// Material state from the current velocity field.

// Recomputes, for the nodes 1..n, the strain-rate components er11..er33, the effective rate
// eri, the flow stress sigi (area-weighted averages of the element values: eri of each
// element's own rate, sigi at the rate raised to the lower rate limit), the viscosity
// visc = sigi/min(limited rate, 100) and the stresses s11..s33 (deviator 2*sigi/(limited
// rate)*rate plus smean, the shear stress sigi/(limited rate)*er12), with the limited rate the
// area average of the element rates raised to the lower limit (0.0025, or 0.0005 for the die
// material, times vmax over the largest radius of the mesh); and sets Krit_Gs, the relative
// change of the mean viscosity.
void MaterialUpdate(SolverState& s, std::int32_t n);

// ---------------------------------------------------------------------------------------------
// Nodal mean stress from the solution.

// smean of corner node j = the mean-stress unknown 2*nnod + j; every mid-side node then takes
// the mean of the two corners it lies between (element by element).
void MeanStressUpdate(SolverState& s);

}  // namespace plovar
