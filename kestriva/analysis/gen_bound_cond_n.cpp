/*
 * Advances the depth by one loading step and sets contact against the generated node heights on a
 * sharp cone face.
 */
#include <cmath>

#include "kestriva/analysis/loading_step.h"
#include "kestriva/model/boundary_codes.h"

namespace kestriva {

void GenBoundCondN(Model& model) {
  // The depth accumulates, so call this once per step: a stage of 0.1 in 10 steps adds 0.01 each
  // time.
  model.dH = model.dH + model.dLoadEff(model.iLoad) / model.nStep;
  model.yTip = model.yAxisTop - model.dH;
  const double t = std::tan(model.pi / 2.0 - model.alpha);
  for (Node& n : model.nodes) {
    const double m = n.x * t + model.yTip - n.y;  // height of the face above the node
    if (n.code == kCodeFree || n.code == kCodeTop) {
      if (m <= 0.0) {
        n.code = kCodeTop;
        n.uy = m;
        n.ux = 0.0;
      } else {
        n.code = kCodeFree;
      }
    } else if (n.code == kCodeAxisTop && m <= 0.0) {
      n.uy = m;
      n.ux = 0.0;
    }
  }
}

}  // namespace kestriva
