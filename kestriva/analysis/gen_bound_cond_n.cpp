#include <cmath>

#include "kestriva/analysis/loading_step.h"

namespace kestriva {

void GenBoundCondN(Model& model) {
  model.dH = model.dH + model.dLoadEffAt(model.iLoad) / model.nStep;
  model.yTip = model.yAxisTop - model.dH;
  const double t = std::tan(model.pi / 2.0 - model.alpha);
  for (Node& n : model.nodes) {
    const double m = n.x * t + model.yTip - n.y;  // height of the face above the node
    if (n.code == 1 || n.code == 10) {
      if (m <= 0.0) {
        n.code = 10;
        n.uy = m;
        n.ux = 0.0;
      } else {
        n.code = 1;
      }
    } else if (n.code == 9 && m <= 0.0) {
      n.uy = m;
      n.ux = 0.0;
    }
  }
}

}  // namespace kestriva
