/*
 * Carries incremental plasticity at the nodes. RadialReturn maps the current strains and the
 * plastic state at the start of the increment to a secant modulus and stress without changing the
 * node, so the iteration may repeat it freely. ReturnedStresses then uses the stored modulus, and
 * AddPlasticStrainLoad brings the starting plastic strain into the element equations. Only
 * CommitPlasticStrain moves the plastic state, once the increment has its final strains.
 */
#include "kestriva/analysis/radial_return.h"

#include <array>

#include "common/one_based.h"
#include "kestriva/analysis/axisym_element.h"
#include "kestriva/analysis/elem_strain.h"
#include "kestriva/analysis/nodal_strains.h"
#include "kestriva/analysis/nodal_stress.h"

namespace kestriva {
namespace {

double ShearModulus(const Material& mat) { return mat.E / (2.0 * (1.0 + mat.nu)); }

// Plastic modulus of the bilinear curve, dsigma / d(plastic strain) = E Et / (E - Et); no
// yield at all where the hardening line is not below the elastic one.
double PlasticModulus(const Material& mat) { return mat.E * mat.Et / (mat.E - mat.Et); }

// The deviator of the strain minus the starting plastic strain: er, ez, et and the tensor
// shear erz.
struct Deviator {
  double r = 0.0, z = 0.0, t = 0.0, rz = 0.0;
};

// Only the total strain's mean is removed; the result is a true deviator because the plastic
// strain has no volumetric part, which the commit preserves by adding multiples of this deviator.
Deviator ElasticDeviator(const Node& n) {
  const double em = (n.epsX + n.epsY + n.epsT) / 3.0;
  return Deviator{n.epsX - n.plas.epsX - em, n.epsY - n.plas.epsY - em,
                  n.epsT - n.plas.epsT - em, n.epsXY - n.plas.epsXY};
}

}  // namespace

RadialReturnPoint RadialReturn(const Node& n, const Material& mat) {
  const double G = ShearModulus(mat);
  const Deviator d = ElasticDeviator(n);
  const double qTrial = 3.0 * G * EquivalentStrain(d.r, d.z, d.t, d.rz);
  RadialReturnPoint p;
  p.Es = 3.0 * G;
  p.sigI = qTrial;
  // Leaves before PlasticModulus, whose divisor E - Et would be zero or negative here.
  if (!(mat.Et < mat.E)) return p;
  const double H = PlasticModulus(mat);
  const double yield = mat.sig1 + H * n.plas.bar;
  if (qTrial <= yield) return p;
  // With 3G = 240000, H = 60000, yield = 100 and qTrial = 400, dBar is 300 / 300000 = 0.001. The
  // stress drops to 160, which equals the hardened yield 100 + 60000 * 0.001; beta is 0.4 and Es
  // 96000.
  p.dBar = (qTrial - yield) / (3.0 * G + H);
  p.sigI = qTrial - 3.0 * G * p.dBar;
  p.beta = p.sigI / qTrial;
  p.Es = 3.0 * G * p.beta;
  return p;
}

void ReturnedStresses(Node& n, const Material& mat) {
  // Es holds 3 beta G from the return, so a third of it is the reduced shear modulus.
  const double Gs = n.Es / 3.0;
  const Deviator d = ElasticDeviator(n);
  n.epsV = n.epsX + n.epsY + n.epsT;
  n.sigM = BulkModulus(mat) * n.epsV;
  n.sigX = n.sigM + 2.0 * Gs * d.r;
  n.sigY = n.sigM + 2.0 * Gs * d.z;
  n.sigT = n.sigM + 2.0 * Gs * d.t;
  n.tauXY = 2.0 * Gs * d.rz;
}

void AddPlasticStrainLoad(const Model& model, std::int32_t e, std::span<double> f) {
  const AxiPoints points = AxiElementPoints(Tables(model), CornerField(model, e, &Node::x),
                                            CornerField(model, e, &Node::y));
  const CornerValues V = CornerField(model, e, &Node::Es);
  std::array<NodePlastic, kNen> corner{};
  for (std::int32_t k = 1; k <= kNen; ++k) {
    corner[std::size_t(k - 1)] = model.node(model.elem(e).corner(k)).plas;
  }
  for (const AxiPoint& p : points) {
    double G = 0.0;
    NodePlastic ep;
    for (std::size_t k = 0; k < std::size_t(kNen); ++k) {
      G += p.N[k] * V[k] / 3.0;
      ep.epsX += p.N[k] * corner[k].epsX;
      ep.epsY += p.N[k] * corner[k].epsY;
      ep.epsT += p.N[k] * corner[k].epsT;
      ep.epsXY += p.N[k] * corner[k].epsXY;
    }
    // D e_p of a deviatoric plastic strain: 2 G e_p, the shear row with the engineering strain.
    const std::array<double, kAxiStrains> s{2.0 * G * ep.epsX, 2.0 * G * ep.epsY,
                                            2.0 * G * ep.epsT, 2.0 * G * ep.epsXY};
    for (std::size_t i = 0; i < std::size_t(kElemDofs); ++i) {
      double v = 0.0;
      for (std::size_t a = 0; a < s.size(); ++a) v += p.B[a][i] * s[a];
      // Adds to f without clearing it, so the caller's earlier contributions remain.
      f[i] += v * p.volume;
    }
  }
}

void CommitPlasticStrain(Model& model) {
  for (Node& n : model.nodes) {
    const RadialReturnPoint p = RadialReturn(n, model.mat(n.layer));
    if (p.dBar <= 0.0) continue;
    // Taken before the plastic strain changes below, since it depends on that strain.
    const Deviator d = ElasticDeviator(n);
    // The part 1 - beta of the deviator becomes plastic and the part beta stays elastic, so a
    // return at the same strains then lands on the new yield stress.
    const double c = 1.0 - p.beta;
    n.plas.epsX += c * d.r;
    n.plas.epsY += c * d.z;
    n.plas.epsT += c * d.t;
    n.plas.epsXY += c * d.rz;
    n.plas.bar += p.dBar;
  }
}

double PlasticIncrementDepth(const Model& model) {
  // nyLayer2 levels bound nyLayer2 - 1 rows: a height of 0.8 with 9 levels gives rows of 0.1 and a
  // depth of 0.0125.
  return model.hLayer2 / (model.nyLayer2 - 1) / 8.0;
}

void CommitPlasticIncrement(Model& model) {
  if (model.plasticity != Plasticity::kIncremental) return;
  // Solver ends on a solve, so the strains must be brought up to its displacements before the
  // commit. This call also overwrites Krit_Gs.
  NodalStressN(model);
  CommitPlasticStrain(model);
}

}  // namespace kestriva
