#pragma once
// The bilinear stress-strain law with secant moduli.

#include <array>
#include <cstdint>
#include <optional>

#include "kestriva/model/model.h"

namespace kestriva {

// Modes of FlowCurve.
inline constexpr std::int32_t kModeLoading = 1;    // on the bilinear loading curve
inline constexpr std::int32_t kModeElastic = 2;    // on the elastic line
inline constexpr std::int32_t kModeReloading = 3;  // elastic from the residual strain epsRes

// A point of the stress-strain law: stress and secant modulus (MPa).
struct FlowPoint {
  double sigma = 0.0;
  double Es = 0.0;
};

// Stress sigma and secant modulus Es of material m (1 or 2) at strain eps:
// mode 1: eps <= eps1: Es = E, sigma = E eps; else sigma = (eps - eps1) Et + sig1, Es = sigma/eps;
// mode 2: Es = E, sigma = E eps;
// mode 3: sigma = E (eps - epsRes), the elastic reloading line from the residual strain, and
// Es = ReloadingSecant(eps, epsRes).
// Any other material number or mode gives no point: the caller keeps the values it has.
std::optional<FlowPoint> FlowCurve(double eps, std::int32_t m, double epsRes, std::int32_t mode,
                                   const std::array<Material, 2>& mats);

// Strain at which the reloading line of slope E from the residual strain epsRes meets the
// hardening line of the loading curve: eps1 + epsRes E / (E - Et). It is the strain reached at
// the unloading that left epsRes behind.
double ReloadMeetStrain(double epsRes, const Material& mat);

// Secant modulus of a reloading node: E (a - epsRes) / a with a = max(eps, ReloadMeetStrain),
// that is the secant modulus of the point where the reloading line meets the loading curve
// while the strain is below that point, and the secant of the reloading line above it.
// The secant of the reloading line itself, E (eps - epsRes) / eps, grows with the strain (it is
// negative below epsRes and zero at it): a node whose modulus grows with its strain takes less
// strain in the next solve, which lowers its modulus again, and the secant-modulus iteration
// swings without settling. Held at its value at the meeting point, the modulus is positive and
// does not grow with the strain below that point, as on the loading curve, and it joins the
// loading curve's secant modulus there without a jump. A material whose Et is not below E
// leaves no plastic strain and keeps Es = E.
double ReloadingSecant(double eps, double epsRes, const Material& mat);

}  // namespace kestriva
