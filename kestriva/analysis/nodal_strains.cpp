/*
 * Gathers element strains at the nodes as area-weighted sums, which the caller then turns into
 * means. The sums and the weights W belong together: until DivideByWeight has run on a field, its
 * value still scales with the element areas.
 */
#include "kestriva/analysis/nodal_strains.h"

#include <cmath>
#include <span>

#include "common/one_based.h"

#include "kestriva/analysis/flow_curve.h"
#include "kestriva/analysis/formulation_kernel.h"

namespace kestriva {

std::vector<double> AccumulateNodalStrains(Model& model, bool elastic) {
  std::vector<double> W(static_cast<std::size_t>(model.nn), 0.0);
  for (Node& n : model.nodes) {
    n.epsX = n.epsY = n.epsXY = n.sigI = n.Es = n.epsI = n.epsT = 0.0;
  }
  const FormulationKernel& kernel = KernelOf(model.formulation);
  const std::array<Material, 2> laws = LawMaterials(model);
  for (std::int32_t e = 1; e <= model.ne; ++e) {
    const Element& el = model.elem(e);
    // The area carries the sign of the corner order, so its magnitude is the weight.
    const ElemStrainResult s = kernel.ElemStrain(model, e);
    const double area = std::abs(s.area);
    FlowPoint law;
    if (elastic) law = FlowCurve(s.epsI, el.mat, 0.0, kModeElastic, laws).value_or(law);
    for (std::int32_t k = 1; k <= kNen; ++k) {
      const std::int32_t n = el.corner(k);
      Node& node = model.node(n);
      // A node on the layer interface collects only from elements of its own material, which keeps
      // the strain jump between layers from being averaged away.
      if (node.layer != el.mat) continue;
      common::At1(std::span<double>(W), n) += area;
      node.epsI += area * s.epsI;
      node.epsX += area * s.epsX;
      node.epsY += area * s.epsY;
      node.epsXY += area * s.epsXY;
      node.epsT += area * s.epsT;
      if (elastic) {
        node.Es += area * law.Es;
        node.sigI += area * law.sigma;
      }
    }
  }
  return W;
}

void DivideByWeight(Model& model, const std::vector<double>& W, double Node::*field) {
  for (std::size_t i = 0; i < model.nodes.size(); ++i) {
    // Areas 1 and 3 with strains 0.01 and 0.02 give 0.07 / 4 = 0.0175.
    if (W[i] > 0.0) model.nodes[i].*field /= W[i];
  }
}

}  // namespace kestriva
