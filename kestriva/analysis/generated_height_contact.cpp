/*
 * Contact rule that compares the indenter with the generated node heights, so displacements play
 * no part in placing. Advance places the nodes before it solves, because the solve needs their
 * prescribed values. Unload applies the increment, solves, and calls CheckContactR last. The rule
 * object holds no data; the state is in the Model.
 */
#include "kestriva/analysis/generated_height_contact.h"

#include "kestriva/analysis/indenter_shape.h"
#include "kestriva/analysis/unloading_step.h"
#include "kestriva/model/boundary_codes.h"

namespace kestriva {
namespace {

class GeneratedHeight final : public ContactRule {
 public:
  void Place(Model& model, double depth) const override {
    model.dH = depth;
    model.yTip = model.yAxisTop - model.dH;
    const IndenterShape shape = ShapeOf(model);
    for (Node& n : model.nodes) {
      // Height of the indenter surface above the node.
      const double m = SurfaceHeight(shape, n.x, model.yTip) - n.y;
      if (n.code == kCodeFree || n.code == kCodeTop) {
        if (m <= 0.0) {
          n.code = kCodeTop;
          // A surface at 9.8 over a node at 10 gives m = -0.2, which pushes the node down by 0.2;
          // m = 0 counts as contact.
          n.uy = m;
          n.ux = 0.0;
        } else {
          n.code = kCodeFree;
        }
      } else if (n.code == kCodeAxisTop && m <= 0.0) {
        // The axis node keeps its code either way, and above it the surface leaves ux and uy
        // unchanged.
        n.uy = m;
        n.ux = 0.0;
      }
    }
  }

  void Refresh(Model&) const override {}

  void Advance(Model& model, double depth, const std::function<void()>& solve) const override {
    Place(model, depth);
    solve();
  }

  ContactRelease Unload(Model& model, double g, const std::function<void()>& solve) const override {
    UnloadBy(model, g);
    solve();
    return CheckContactR(model);
  }
};

}  // namespace

const ContactRule& GeneratedHeightContact() {
  static const GeneratedHeight rule;
  return rule;
}

}  // namespace kestriva
