#pragma once
// The bilinear stress-strain law with secant moduli.

#include <array>
#include <cstdint>

#include "kestriva/model/model.h"

namespace kestriva {

// Modes of FlowCurve.
inline constexpr std::int32_t kModeLoading = 1;    // on the bilinear loading curve
inline constexpr std::int32_t kModeElastic = 2;    // on the elastic line
inline constexpr std::int32_t kModeReloading = 3;  // elastic from the residual strain epsRes

// Stress sigma and secant modulus Es of material m (1 or 2) at strain eps:
// mode 1: eps <= eps1: Es = E, sigma = E eps; else sigma = (eps - eps1) Et + sig1, Es = sigma/eps;
// mode 2: Es = E, sigma = E eps;
// mode 3: sigma = E (eps - epsRes), Es = sigma/eps, except at eps = 0, where Es = E is kept
// (no secant through the origin exists there).
// Any other material number or mode leaves sigma and Es unchanged.
void FlowCurve(double eps, std::int32_t m, double epsRes, std::int32_t mode,
               const std::array<Material, 2>& mats, double& sigma, double& Es);

}  // namespace kestriva
