#include "kestriva/analysis/nodal_stress.h"

#include <cmath>
#include <vector>

#include "kestriva/analysis/flow_curve.h"
#include "kestriva/analysis/nodal_strains.h"

namespace kestriva {
namespace {

// Mean secant modulus of the nodes.
double MeanEs(const Model& model) {
  double sum = 0.0;
  for (const Node& n : model.nodes) sum += n.Es;
  return sum / model.nn;
}

std::int32_t FlowMode(const Node& n) {
  if (n.epsRes >= kResidualStrainMin) {
    return n.epsI <= n.epsIUnl ? kModeReloading : kModeLoading;
  }
  return kModeLoading;
}

// sigX = sm + Gs (epsX - em), sigY = sm + Gs (epsY - em), sigM = sm, tauXY = Gs epsXY with
// Gs = Es / (2 (1 + nu)), em = epsV / 3, sm = E / (1 - 2 nu) em.
void SecantStresses(Node& n, const Material& m) {
  const double nu = m.nu;
  n.epsV = n.epsY + n.epsX + 0.0;
  const double Gs = n.Es / ((nu + 1.0) * 2.0);
  const double em = n.epsV / 3.0;
  const double sm = (m.E / (1.0 - 2.0 * nu)) * em;
  n.sigX = sm + Gs * (n.epsX - em);
  n.sigY = sm + Gs * (n.epsY - em);
  n.sigM = sm;
  n.tauXY = Gs * n.epsXY;
}

// Plane-strain elastic stresses with the node's modulus Es and K = nu / (1 - nu).
void ElasticStresses(Node& n, const Material& m) {
  const double nu = m.nu;
  const double Es = n.Es;
  const double K = nu / (1.0 - nu);
  n.epsV = n.epsY + n.epsX + 0.0;
  n.sigM = Es / (1.0 - 2.0 * nu) * (n.epsV / 3.0);
  const double c = (1.0 - nu) * Es;
  const double d = (1.0 + nu) * (1.0 - 2.0 * nu);
  n.sigX = c * (n.epsX + K * n.epsY + K * 0.0) / d;
  n.sigY = c * (n.epsY + K * n.epsX + K * 0.0) / d;
  n.tauXY = Es / ((1.0 + nu) * 2.0) * n.epsXY;
}

}  // namespace

void NodalStressN(Model& model) {
  const double avgOld = MeanEs(model);
  const std::vector<double> W = AccumulateNodalStrains(model, false);
  for (double Node::*field : {&Node::epsX, &Node::epsY, &Node::epsXY, &Node::epsI}) {
    DivideByWeight(model, W, field);
  }
  for (Node& n : model.nodes) {
    if (const auto p = FlowCurve(n.epsI, n.layer, n.epsRes, FlowMode(n), model.mats)) {
      n.sigI = p->sigma;
      n.Es = p->Es;
    }
  }
  const double avgNew = MeanEs(model);
  model.Krit_Gs = std::abs(avgNew - avgOld) / avgNew;
  for (Node& n : model.nodes) SecantStresses(n, model.mat(n.layer));
}

void NodalStressR(Model& model) {
  const std::vector<double> W = AccumulateNodalStrains(model, true);
  for (double Node::*field : {&Node::epsX, &Node::epsY, &Node::epsXY, &Node::epsI, &Node::Es,
                              &Node::sigI}) {
    DivideByWeight(model, W, field);
  }
  for (Node& n : model.nodes) ElasticStresses(n, model.mat(n.layer));
}

}  // namespace kestriva
