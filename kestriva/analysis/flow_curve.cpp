#include "kestriva/analysis/flow_curve.h"

namespace kestriva {

void FlowCurve(double eps, std::int32_t m, double epsRes, std::int32_t mode,
               const std::array<Material, 2>& mats, double& sigma, double& Es) {
  if (m != 1 && m != 2) return;
  const Material& mat = mats[static_cast<std::size_t>(m - 1)];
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
      Es = (eps == 0.0) ? mat.E : sigma / eps;
      return;
    default:
      return;
  }
}

}  // namespace kestriva
