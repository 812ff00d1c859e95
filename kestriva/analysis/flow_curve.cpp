/*
 * Evaluates the bilinear law in its three modes and the secant modulus that a reloading node uses.
 */
#include "kestriva/analysis/flow_curve.h"

#include <algorithm>
#include <span>

#include "common/one_based.h"

namespace kestriva {

double ReloadMeetStrain(double epsRes, const Material& mat) {
  // With E = 1000, Et = 200, eps1 = 0.001, sig1 = 1 and epsRes = 0.004 this gives 0.006, where
  // both lines carry stress 2. Et = E would divide by zero, which ReloadingSecant rules out first.
  return mat.eps1 + epsRes * mat.E / (mat.E - mat.Et);
}

double ReloadingSecant(double eps, double epsRes, const Material& mat) {
  // Without a hardening line below the elastic one no plastic strain is left to reload from.
  if (!(mat.Et < mat.E)) return mat.E;
  const double meet = ReloadMeetStrain(epsRes, mat);
  const double at = std::max(eps, meet);
  return mat.E * (at - epsRes) / at;
}

std::optional<FlowPoint> FlowCurve(double eps, std::int32_t m, double epsRes, std::int32_t mode,
                                   const std::array<Material, 2>& mats) {
  if (m != 1 && m != 2) return std::nullopt;
  const Material& mat = common::At1(std::span<const Material>(mats), m);
  switch (mode) {
    case kModeLoading: {
      // With eps1 >= 0 this also takes eps = 0, so the division by eps below is not reached there.
      if (eps <= mat.eps1) return FlowPoint{mat.E * eps, mat.E};
      const double sigma = (eps - mat.eps1) * mat.Et + mat.sig1;
      return FlowPoint{sigma, sigma / eps};
    }
    case kModeElastic:
      return FlowPoint{mat.E * eps, mat.E};
    case kModeReloading:
      // Below the meeting strain Es is held, so Es times eps differs from sigma.
      return FlowPoint{mat.E * (eps - epsRes), ReloadingSecant(eps, epsRes, mat)};
    default:
      return std::nullopt;
  }
}

}  // namespace kestriva
