/*
 * Turns the displacements of a solve into nodal strains, moduli and stresses. Both passes average
 * element strains to the nodes first; the loading pass then finds a secant modulus from the flow
 * curve or the radial return, while the unloading pass averages elastic moduli along with the
 * strains. The stresses come last because they are computed from the node's final Es.
 */
#include "kestriva/analysis/nodal_stress.h"

#include <cmath>
#include <vector>

#include "kestriva/analysis/flow_curve.h"
#include "kestriva/analysis/formulation_kernel.h"
#include "kestriva/analysis/nodal_strains.h"
#include "kestriva/analysis/radial_return.h"

namespace kestriva {
namespace {

// Mean secant modulus of the nodes.
double MeanEs(const Model& model) {
  double sum = 0.0;
  for (const Node& n : model.nodes) sum += n.Es;
  return sum / model.nn;
}

// With epsIUnl = 0.02 and a residual strain present, epsI = 0.015 is reloading and 0.025 is
// loading again.
std::int32_t FlowMode(const Node& n) {
  if (n.epsRes >= kResidualStrainMin) {
    return n.epsI <= n.epsIUnl ? kModeReloading : kModeLoading;
  }
  return kModeLoading;
}

}  // namespace

void NodalStressN(Model& model) {
  // Must be read before the accumulation, which clears Es.
  const double avgOld = MeanEs(model);
  const std::vector<double> W = AccumulateNodalStrains(model, false);
  for (double Node::*field : {&Node::epsX, &Node::epsY, &Node::epsXY, &Node::epsI, &Node::epsT}) {
    DivideByWeight(model, W, field);
  }
  const bool incremental = model.plasticity == Plasticity::kIncremental;
  const std::array<Material, 2> laws = LawMaterials(model);
  for (Node& n : model.nodes) {
    if (incremental) {
      const RadialReturnPoint p = RadialReturn(n, model.mat(n.layer));
      n.sigI = p.sigI;
      n.Es = p.Es;
    } else if (const auto p = FlowCurve(n.epsI, n.layer, n.epsRes, FlowMode(n), laws)) {
      // Where the curve yields no point, sigI and Es stay at the zero set by the accumulation.
      n.sigI = p->sigma;
      n.Es = p->Es;
    }
  }
  const double avgNew = MeanEs(model);
  // A mean falling from 210 to 200 gives 0.05, a hundred times the stop threshold of Solver.
  model.Krit_Gs = std::abs(avgNew - avgOld) / avgNew;
  const FormulationKernel& kernel = KernelOf(model.formulation);
  for (Node& n : model.nodes) {
    if (incremental) {
      ReturnedStresses(n, model.mat(n.layer));
    } else {
      kernel.SecantStresses(n, model.mat(n.layer));
    }
  }
}

void NodalStressR(Model& model) {
  const std::vector<double> W = AccumulateNodalStrains(model, true);
  for (double Node::*field : {&Node::epsX, &Node::epsY, &Node::epsXY, &Node::epsI, &Node::Es,
                              &Node::sigI, &Node::epsT}) {
    DivideByWeight(model, W, field);
  }
  const FormulationKernel& kernel = KernelOf(model.formulation);
  for (Node& n : model.nodes) kernel.ElasticStresses(n, model.mat(n.layer));
}

}  // namespace kestriva
