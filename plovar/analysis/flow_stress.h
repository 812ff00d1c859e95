#pragma once
// Flow stress of the rigid-viscoplastic material as a function of strain rate, strain and
// temperature, by the law code of a material record.

#include <array>
#include <cstdint>

namespace plovar {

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

}  // namespace plovar
