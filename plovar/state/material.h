#pragma once
// The material records of the forming state: what a record holds, the flow-stress law its code
// selects, and which of the two records an element uses.

#include <array>
#include <cstdint>

#include "common/one_based.h"

namespace plovar {

struct SolverState;

// Material record (two in the table, nmat of them filled from the file).
struct Material {
  common::Fixed1<double, 7> cf;  // cf(1..7): coefficients of the flow-stress law
  std::int32_t law = 0;          // flow-stress law code
  common::Fixed1<double, 6> tp;  // tp(1..3): thermal base values (density, heat capacity,
                                 // conductivity), tp(4..6): their temperature slopes
};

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

// The law's own value, with the same limits on its arguments but without the lower bound of
// the result (for the check of a record's constants).
double LawFlowStress(double rate, double strain, double temp, std::int32_t law,
                     const std::array<double, 7>& cf, double previous);

// Whether the law code has a flow-stress formula (one of the kLaw codes above).
bool HasFlowStressFormula(std::int32_t law);

// ---------------------------------------------------------------------------------------------
// Which of the two material records an element uses.

// Record 2 for an element whose three corner nodes all carry the boundary code 2 or 3 (the
// second material), record 1 for every other element.
std::int32_t ElementMaterialRecord(const SolverState& s, std::int32_t e);

}  // namespace plovar
