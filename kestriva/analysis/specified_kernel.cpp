#include "kestriva/analysis/specified_kernel.h"

#include "kestriva/analysis/elem_stiff.h"
#include "kestriva/analysis/quad_element.h"

namespace kestriva {
namespace {

class Specified final : public FormulationKernel {
 public:
  void ElemStiff(const Model& model, std::int32_t e, std::span<double> K) const override {
    kestriva::ElemStiff(Tables(model), CornerField(model, e, &Node::x),
                        CornerField(model, e, &Node::y), CornerField(model, e, &Node::Es),
                        ElementLaw(model.elem(e).mat, model.mats), K);
  }

  ElemStrainResult ElemStrain(const Model& model, std::int32_t e) const override {
    return kestriva::ElemStrain(Tables(model), CornerField(model, e, &Node::x),
                                CornerField(model, e, &Node::y), CornerField(model, e, &Node::ux),
                                CornerField(model, e, &Node::uy));
  }

  Material Law(const Material& mat) const override { return mat; }

  // sigX = sm + Gs (epsX - em), sigY = sm + Gs (epsY - em), sigM = sm, tauXY = Gs epsXY with
  // Gs = Es / (2 (1 + nu)), em = epsV / 3, sm = E / (1 - 2 nu) em.
  void SecantStresses(Node& n, const Material& m) const override {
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
  void ElasticStresses(Node& n, const Material& m) const override {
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

  // The load is taken from the contact stresses, not from reactions.
  void TakeReactions(Model&) const override {}

  double ContactPush(const Node& n) const override { return n.sigY; }

  void ContactLoad(Model& model, const RingSums& rings) const override {
    model.F = rings.A;
    model.Ssr = rings.Sy / rings.A;
    model.P = rings.Sy * 1000.0;
  }
};

}  // namespace

const FormulationKernel& SpecifiedKernel() {
  static const Specified kernel;
  return kernel;
}

}  // namespace kestriva
