/*
 * Prescribes one unloading increment: the nodes under the indenter move with the tip by -g, an
 * increment and not a total displacement.
 */
#include "kestriva/analysis/unloading_step.h"
#include "kestriva/model/boundary_codes.h"

namespace kestriva {

void GenBoundCondR(Model& model) {
  const double g = model.dLoad(model.iLoad) / (model.kUnload * model.nStep);
  model.dH = model.dH + g;
  model.yTip = model.Ymax - model.dH;
  for (Node& n : model.nodes) {
    if (BoundaryRuleOf(n.code).underIndenter) {
      n.uy = -g;
      n.ux = 0.0;
    }
  }
}

}  // namespace kestriva
