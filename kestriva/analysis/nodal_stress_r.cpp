/*
 * Computes the elastic nodal state of an unloading solve under plane strain. Strains, modulus and
 * equivalent stress are averaged by area first, then each node's stresses follow from its own
 * averaged Es and the Poisson ratio of its layer.
 */
#include "kestriva/analysis/nodal_stress.h"

#include <vector>

#include "kestriva/analysis/nodal_strains.h"

namespace kestriva {
namespace {

// Plane-strain elastic stresses with the node's modulus Es and K = nu / (1 - nu).
void ElasticStresses(Node& n, const Material& m) {
  const double nu = m.nu;
  const double Es = n.Es;
  const double K = nu / (1.0 - nu);
  n.epsV = n.epsY + n.epsX + 0.0;
  n.sigM = Es / (1.0 - 2.0 * nu) * (n.epsV / 3.0);
  const double c = (1.0 - nu) * Es;
  const double d = (1.0 + nu) * (1.0 - 2.0 * nu);
  // For nu = 0.25, Es = 1000, epsX = 0.001 and epsY = 0, sigX is 1.2 and sigY 0.4. The divisor d
  // vanishes at nu = 0.5.
  n.sigX = c * (n.epsX + K * n.epsY + K * 0.0) / d;
  n.sigY = c * (n.epsY + K * n.epsX + K * 0.0) / d;
  n.tauXY = Es / ((1.0 + nu) * 2.0) * n.epsXY;
}

}  // namespace

void NodalStressR(Model& model) {
  const std::vector<double> W = AccumulateNodalStrains(model, true);
  for (double Node::*field : {&Node::epsX, &Node::epsY, &Node::epsXY, &Node::epsI, &Node::Es,
                              &Node::sigI}) {
    DivideByWeight(model, W, field);
  }
  for (Node& n : model.nodes) ElasticStresses(n, model.mat(n.layer));
}

}  // namespace kestriva
