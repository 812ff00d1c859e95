#include "plovar/analysis/material_update.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "plovar/analysis/flow_element.h"
#include "plovar/analysis/node_fields.h"
#include "plovar/state/material.h"
#include "plovar/state/node_codes.h"
#include "plovar/state/solver_state.h"

namespace plovar {

namespace {

constexpr double kRateCap = 100.0;  // largest rate entering the viscosity

double MeanOver(const Array1<double>& a, std::int32_t n) {
  double sum = 0.0;
  for (std::int32_t i = 1; i <= n; ++i) sum += a(i);
  return sum / n;
}

// The rate the lower rate limits are fractions of: the largest speed of the state as read over
// the largest radius of the mesh, the rate of a rigid body of that speed crossing its own
// radius. It makes the limits the same fraction of the forming rates on a bar of any size and
// in any length unit (a mesh of unit radius has the limits 0.0025 and 0.0005 times vmax).
double RateScale(const SolverState& s) {
  double rmax = 0.0;
  for (std::int32_t i = 1; i <= s.nnod; ++i) rmax = std::max(rmax, s.coord(1, i));
  return rmax > 0.0 ? s.vmax / rmax : s.vmax;
}

// Node sums of the element values that are not node arrays of the state: the element areas and
// the element rates raised to the lower rate limit, which the viscosity and the stresses use.
struct NodeSums {
  std::vector<double> area;
  std::vector<double> limitedRate;
  double rateScale = 0.0;  // vmax over the largest radius: the rate of the lower limits
  explicit NodeSums(std::int32_t n)
      : area(n > 0 ? std::size_t(n) : 0, 0.0), limitedRate(area.size(), 0.0) {}
};

// Adds the area-weighted contributions of element e to the node sums. The effective rate eri
// takes the element's own rate: the plastic work that the power balance and the thermal line
// count is that of the flow. The viscosity, the stresses and the flow stress take the rate
// raised to the lower limit g, which keeps the nearly rigid zones at a finite viscosity
// without letting them do the work of the limit.
void AddElement(SolverState& s, std::int32_t e, NodeSums& sums) {
  const SlotNodes nodes = ElemNodes(s, e);
  const SlotValues x = Gather(s.coord, 1, nodes);
  const SlotValues y = Gather(s.coord, 2, nodes);
  const SlotValues u = Gather(s.vel, 1, nodes);
  const SlotValues v = Gather(s.vel, 2, nodes);

  std::int32_t k = 1;
  double g = sums.rateScale * double(0.0025f);
  if (ElementMaterialRecord(s, e) == 2) {
    k = 2;
    g = sums.rateScale * double(0.0005f);
  }
  const Material& m = s.mat(k);

  const double A = std::abs(ElemArea(s.tri, x, y));
  const ElemRateValues rate = ElemRates(x, y, u, v);
  const double xic = rate.eff <= g ? g : rate.eff;
  for (const std::int32_t N : nodes) {
    const std::size_t at = std::size_t(N - 1);
    sums.area[at] += A;
    sums.limitedRate[at] += A * xic;
    s.eri(N) += A * rate.eff;
    s.er11(N) += A * rate.r11;
    s.er22(N) += A * rate.r22;
    s.er12(N) += A * rate.r12;
    s.er33(N) += A * rate.r33;
    const double strain = s.epi(N) + s.dtgrn * xic;
    s.sigLast = FlowStress(xic, strain, s.temp(N), m.law, m.cf.v, s.sigLast);
    s.sigi(N) += A * s.sigLast;
  }
}

// Turns the node sums into averages and the viscosity sigi/min(limited rate, 100).
void AverageNode(SolverState& s, std::int32_t i, NodeSums& sums) {
  const std::size_t at = std::size_t(i - 1);
  const double area = sums.area[at];
  s.eri(i) /= area;
  s.er11(i) /= area;
  s.er22(i) /= area;
  s.er12(i) /= area;
  s.er33(i) /= area;
  s.sigi(i) /= area;
  sums.limitedRate[at] /= area;
  const double limited = sums.limitedRate[at];
  double rho = limited >= kRateCap ? kRateCap : limited;
  // A state without any motion (vmax = 0) has no lower rate limit: a node whose rate is then
  // exactly 0 takes the unit rate, so its viscosity stays finite.
  if (rho <= 0.0) rho = 1.0;
  s.visc(i) = 1.0 * s.sigi(i) / rho;
}

// Stresses of node i: deviator 2 q rate with q = sigi/(limited rate), plus the mean stress; the
// shear stress is q er12, er12 being the engineering shear rate (twice the tensor component).
void NodeStress(SolverState& s, std::int32_t i, double limitedRate) {
  // Without any deformation at the node the deviator is zero.
  const double q = limitedRate > 0.0 ? s.sigi(i) / limitedRate : 0.0;
  s.s11(i) = 2.0 * q * s.er11(i) + s.smean(i);
  s.s22(i) = 2.0 * q * s.er22(i) + s.smean(i);
  s.s12(i) = q * s.er12(i);
  s.s33(i) = 2.0 * q * s.er33(i) + s.smean(i);
}

}  // namespace

void MaterialUpdate(SolverState& s, std::int32_t n) {
  NodeSums sums(n);
  sums.rateScale = RateScale(s);
  for (Array1<double>* a : {&s.eri, &s.er11, &s.er22, &s.er12, &s.er33, &s.sigi}) {
    a->assign(n, 0.0);
  }
  const double W0 = MeanOver(s.visc, n);

  for (std::int32_t e = 1; e <= s.nel; ++e) AddElement(s, e, sums);
  for (std::int32_t i = 1; i <= n; ++i) AverageNode(s, i, sums);

  const double W1 = MeanOver(s.visc, n);
  s.Krit_Gs = std::abs(W1 - W0) / W1;
  for (std::int32_t i = 1; i <= n; ++i) NodeStress(s, i, sums.limitedRate[std::size_t(i - 1)]);
}

void MeanStressUpdate(SolverState& s) {
  for (std::int32_t j = 1; j <= s.ncorn; ++j) s.smean(j) = s.vpValueSlv(2 * s.nnod + j);
  MidSideMeans(s, s.smean);
}

}  // namespace plovar
