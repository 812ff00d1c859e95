#include "kestriva/analysis/axisym_kernel.h"

#include "kestriva/analysis/axisym_element.h"
#include "kestriva/analysis/contact_force.h"
#include "kestriva/analysis/quad_element.h"
#include "kestriva/analysis/radial_return.h"
#include "kestriva/model/boundary_codes.h"

namespace kestriva {
namespace {

AxiPoints PointsOf(const Model& model, std::int32_t e) {
  return AxiElementPoints(Tables(model), CornerField(model, e, &Node::x),
                          CornerField(model, e, &Node::y));
}

// Adds the stiffness of e with the corner moduli Es to K.
void AddStiffness(const Model& model, std::int32_t e, std::span<double> K) {
  AxiElemStiff(PointsOf(model, e), CornerField(model, e, &Node::Es),
               BulkModulus(model.mat(model.elem(e).mat)), K);
}

// Radius of the contact edge: half-way between the outermost contact node and the next free
// node of the surface (the edge lies between them), both at their current radii x + ux; the
// outermost contact node itself when the contact reaches the edge of the specimen. 0 without a
// contact node.
double ContactRadius(const Model& model) {
  double inner = -1.0;
  for (const Node& n : model.nodes) {
    if (BoundaryRuleOf(n.code).underIndenter && n.x + n.ux > inner) inner = n.x + n.ux;
  }
  if (inner < 0.0) return 0.0;
  double outer = -1.0;
  for (const Node& n : model.nodes) {
    const double r = n.x + n.ux;
    if (n.code == kCodeFree && r > inner && (outer < 0.0 || r < outer)) outer = r;
  }
  return outer < 0.0 ? inner : 0.5 * (inner + outer);
}

class Axisymmetric final : public FormulationKernel {
 public:
  void ElemStiff(const Model& model, std::int32_t e, std::span<double> K) const override {
    AddStiffness(model, e, K);
  }

  ElemStrainResult ElemStrain(const Model& model, std::int32_t e) const override {
    return AxiElemStrain(PointsOf(model, e), CornerField(model, e, &Node::ux),
                         CornerField(model, e, &Node::uy));
  }

  Material Law(const Material& mat) const override { return EquivalentLaw(mat); }

  // s = 2 Gs e with Gs = Es / 3, mean stress 3 K em with the elastic bulk modulus K.
  void SecantStresses(Node& n, const Material& m) const override {
    const double Gs = n.Es / 3.0;
    n.epsV = n.epsX + n.epsY + n.epsT;
    const double em = n.epsV / 3.0;
    const double sm = 3.0 * BulkModulus(m) * em;
    n.sigX = sm + 2.0 * Gs * (n.epsX - em);
    n.sigY = sm + 2.0 * Gs * (n.epsY - em);
    n.sigT = sm + 2.0 * Gs * (n.epsT - em);
    n.sigM = sm;
    n.tauXY = 2.0 * Gs * n.epsXY;
  }

  // An unloading solve leaves the elastic modulus 3G in Es: the same law.
  void ElasticStresses(Node& n, const Material& m) const override { SecantStresses(n, m); }

  void TakeReactions(Model& model) const override {
    for (Node& n : model.nodes) {
      n.rY = 0.0;
      n.rX = 0.0;
    }
    for (std::int32_t e = 1; e <= model.ne; ++e) {
      ElemMat K{};
      AddStiffness(model, e, K);
      // Under incremental plasticity the nodal force is K u less the initial-strain load.
      ElemVec load{};
      if (model.initialStrainLoad) AddPlasticStrainLoad(model, e, load);
      const common::MatrixView<const double> Km(K, kElemDofs);
      const CornerValues UX = CornerField(model, e, &Node::ux);
      const CornerValues UY = CornerField(model, e, &Node::uy);
      for (int k = 1; k <= kNen; ++k) {
        double f = 0.0;
        double g = 0.0;
        for (int j = 1; j <= kNen; ++j) {
          f += Km(kNen + k, j) * UX[std::size_t(j - 1)] +
               Km(kNen + k, kNen + j) * UY[std::size_t(j - 1)];
          g += Km(k, j) * UX[std::size_t(j - 1)] + Km(k, kNen + j) * UY[std::size_t(j - 1)];
        }
        Node& n = model.node(model.elem(e).corner(k));
        n.rY += f - load[std::size_t(kNen + k - 1)];
        n.rX += g - load[std::size_t(k - 1)];
      }
    }
  }

  double ContactPush(const Node& n) const override { return n.rY; }

  // P = 2 pi sum rY over the contact nodes (exact equilibrium of the solve), the area from the
  // contact radius, Ssr the mean normal stress P / F.
  void ContactLoad(Model& model, const RingSums&) const override {
    double R = 0.0;
    for (const Node& n : model.nodes) {
      if (BoundaryRuleOf(n.code).underIndenter) R += n.rY;
    }
    const double a = ContactRadius(model);
    double F = model.pi * a * a;
    if (F <= kAreaFloor) F = kAreaFloor;
    model.P = 2.0 * model.pi * R * 1000.0;
    model.F = F;
    model.Ssr = 2.0 * model.pi * R / F;
  }
};

}  // namespace

Material EquivalentLaw(const Material& mat) {
  const double threeG = 3.0 * mat.E / (2.0 * (1.0 + mat.nu));
  Material law = mat;
  law.E = threeG;
  law.eps1 = mat.sig1 / threeG;
  if (mat.Et < mat.E) {
    const double H = mat.E * mat.Et / (mat.E - mat.Et);
    law.Et = threeG * H / (threeG + H);
  } else {
    law.Et = mat.Et * threeG / mat.E;
  }
  law.sig2 = mat.sig2;
  law.eps2 = law.Et > 0.0 ? law.eps1 + (mat.sig2 - mat.sig1) / law.Et : mat.eps2;
  return law;
}

const FormulationKernel& AxisymmetricKernel() {
  static const Axisymmetric kernel;
  return kernel;
}

}  // namespace kestriva
