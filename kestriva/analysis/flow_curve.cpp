#include "kestriva/analysis/flow_curve.h"

#include <algorithm>
#include <span>

#include "common/one_based.h"

namespace kestriva {

double ReloadMeetStrain(double epsRes, const Material& mat) {
  return mat.eps1 + epsRes * mat.E / (mat.E - mat.Et);
}

double ReloadingSecant(double eps, double epsRes, const Material& mat) {
  // Without a hardening line below the elastic one no plastic strain is left to reload from.
  if (!(mat.Et < mat.E)) return mat.E;
  const double meet = ReloadMeetStrain(epsRes, mat);
  const double at = std::max(eps, meet);
  return mat.E * (at - epsRes) / at;
}

void FlowCurve(double eps, std::int32_t m, double epsRes, std::int32_t mode,
               const std::array<Material, 2>& mats, double& sigma, double& Es) {
  if (m != 1 && m != 2) return;
  const Material& mat = common::At1(std::span<const Material>(mats), m);
  switch (mode) {
    case kModeLoading:
      if (eps <= mat.eps1) {
        Es = mat.E;
        sigma = mat.E * eps;
      } else {
        sigma = (eps - mat.eps1) * mat.Et + mat.sig1;
        Es = sigma / eps;
      }
      return;
    case kModeElastic:
      Es = mat.E;
      sigma = mat.E * eps;
      return;
    case kModeReloading:
      sigma = mat.E * (eps - epsRes);
      Es = ReloadingSecant(eps, epsRes, mat);
      return;
    default:
      return;
  }
}

}  // namespace kestriva
