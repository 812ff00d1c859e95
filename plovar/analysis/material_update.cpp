#include "plovar/analysis/material_update.h"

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

// Adds the area-weighted contributions of element e to the node sums.
void AddElement(SolverState& s, std::int32_t e, std::vector<double>& areaSum) {
  const SlotNodes nodes = ElemNodes(s, e);
  const SlotValues x = Gather(s.coord, 1, nodes);
  const SlotValues y = Gather(s.coord, 2, nodes);
  const SlotValues u = Gather(s.vel, 1, nodes);
  const SlotValues v = Gather(s.vel, 2, nodes);

  std::int32_t k = 1;
  double g = s.vmax * double(0.0025f);
  if (ElementMaterialRecord(s, e) == 2) {
    k = 2;
    g = s.vmax * double(0.0005f);
  }
  const Material& m = s.mat(k);

  const double A = std::abs(ElemArea(s.tri, x, y));
  const ElemRateValues rate = ElemRates(x, y, u, v);
  const double xic = rate.eff <= g ? g : rate.eff;
  for (const std::int32_t N : nodes) {
    areaSum[std::size_t(N - 1)] += A;
    s.eri(N) += A * xic;
    s.er11(N) += A * rate.r11;
    s.er22(N) += A * rate.r22;
    s.er12(N) += A * rate.r12;
    s.er33(N) += A * rate.r33;
    const double strain = s.epi(N) + s.dtgrn * xic;
    s.sigLast = FlowStress(xic, strain, s.temp(N), m.law, m.cf.v, s.sigLast);
    s.sigi(N) += A * s.sigLast;
  }
}

// Turns the node sums into averages and the viscosity.
void AverageNode(SolverState& s, std::int32_t i, double area) {
  s.eri(i) /= area;
  s.er11(i) /= area;
  s.er22(i) /= area;
  s.er12(i) /= area;
  s.er33(i) /= area;
  s.sigi(i) /= area;
  double rho = s.eri(i) >= kRateCap ? kRateCap : s.eri(i);
  // A state without any motion (vmax = 0) has no lower rate limit: a node whose rate is then
  // exactly 0 takes the unit rate, so its viscosity stays finite.
  if (rho <= 0.0) rho = 1.0;
  s.visc(i) = 1.0 * s.sigi(i) / rho;
}

// Stresses of node i: deviator 2 q rate with q = sigi/eri, plus the mean stress.
void NodeStress(SolverState& s, std::int32_t i) {
  // Without any deformation at the node the deviator is zero.
  const double q = s.eri(i) > 0.0 ? s.sigi(i) / s.eri(i) : 0.0;
  s.s11(i) = 2.0 * q * s.er11(i) + s.smean(i);
  s.s22(i) = 2.0 * q * s.er22(i) + s.smean(i);
  s.s12(i) = 2.0 * q * s.er12(i);
  s.s33(i) = 2.0 * q * s.er33(i) + s.smean(i);
}

}  // namespace

void MaterialUpdate(SolverState& s, std::int32_t n) {
  std::vector<double> areaSum(n > 0 ? std::size_t(n) : 0, 0.0);
  for (Array1<double>* a : {&s.eri, &s.er11, &s.er22, &s.er12, &s.er33, &s.sigi}) {
    a->assign(n, 0.0);
  }
  const double W0 = MeanOver(s.visc, n);

  for (std::int32_t e = 1; e <= s.nel; ++e) AddElement(s, e, areaSum);
  for (std::int32_t i = 1; i <= n; ++i) AverageNode(s, i, areaSum[std::size_t(i - 1)]);

  const double W1 = MeanOver(s.visc, n);
  s.Krit_Gs = std::abs(W1 - W0) / W1;
  for (std::int32_t i = 1; i <= n; ++i) NodeStress(s, i);
}

void MeanStressUpdate(SolverState& s) {
  for (std::int32_t j = 1; j <= s.ncorn; ++j) s.smean(j) = s.vpValueSlv(2 * s.nnod + j);
  MidSideMeans(s, s.smean);
}

}  // namespace plovar
