#pragma once
// Material state of the rigid-viscoplastic flow: flow-stress laws, the nodal rates, flow stress,
// viscosity and stresses from the current velocities, and the nodal mean stress of the solution.

#include <array>
#include <cstdint>

namespace plovar {

struct SolverState;

// ---------------------------------------------------------------------------------------------
// Flow stress of the rigid-viscoplastic material as a function of strain rate, strain and
// temperature, by the law code of a material record.

// Law codes with a formula; any other code has none.
inline constexpr std::int32_t kLawPowerProduct = 1;  // rate, strain and temperature powers
inline constexpr std::int32_t kLawCubicStrain = 3;   // cubic polynomial in the strain
inline constexpr std::int32_t kLawSwift = 200;       // power of (1 + c4*e)
inline constexpr std::int32_t kLawVoce = 201;        // saturating exponential
inline constexpr std::int32_t kLawFixedSteel = 202;  // fixed coefficients, record not used

// Flow stress [MPa] at effective strain rate `rate` [1/s], effective strain `strain` and
// temperature `temp` [deg C] under law `law` with coefficients cf(1..7) = cf[0..6].
// The rate is used at most 100, the temperature within [10, 1600] and the strain within
// [0.001, 20]. A law code without a formula returns
// `previous` (the flow stress of the previous evaluation). The result is at least 1e-5.
double FlowStress(double rate, double strain, double temp, std::int32_t law,
                  const std::array<double, 7>& cf, double previous);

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
