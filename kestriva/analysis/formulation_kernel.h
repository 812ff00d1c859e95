#pragma once
// The element and material kernel of a formulation: everything the analysis routines ask of
// the element and of the material law. The run's formulation (Model::formulation) picks one
// kernel; the loading and unloading steps, the nodal averaging and the contact force call it
// without knowing which one it is.

#include <array>
#include <cstdint>
#include <span>

#include "kestriva/analysis/elem_strain.h"
#include "kestriva/model/model.h"

namespace kestriva {

// Sums of ContactForce over the rings between consecutive contact nodes: the ring area A
// (at least kAreaFloor) and the area integral of sigY.
struct RingSums {
  double A = 0.0;   // mm2
  double Sy = 0.0;  // MPa mm2 = N
};

class FormulationKernel {
 public:
  virtual ~FormulationKernel() = default;

  // Adds the stiffness of element e, with the secant moduli Es of its corner nodes, to K
  // (8 x 8, column by column, unknowns x1..x4, y1..y4).
  virtual void ElemStiff(const Model& model, std::int32_t e, std::span<double> K) const = 0;

  // Mean strains, equivalent strain and area of element e from its corners' ux, uy.
  virtual ElemStrainResult ElemStrain(const Model& model, std::int32_t e) const = 0;

  // The bilinear curve of a material as the law between the kernel's equivalent strain epsI and
  // equivalent stress sigI, for FlowCurve; its secant modulus is the nodal Es.
  virtual Material Law(const Material& mat) const = 0;

  // Stresses sigM, sigX, sigY, tauXY (and sigT) and epsV of a node from its strains and its
  // secant modulus Es, in a loading iteration and in an elastic unloading solve.
  virtual void SecantStresses(Node& n, const Material& mat) const = 0;
  virtual void ElasticStresses(Node& n, const Material& mat) const = 0;

  // After a solve: the vertical reaction rY (and in the axisymmetric formulation the radial one
  // rX) of every node from the displacements ux, uy (total
  // ones in a loading step, the increments in an unloading solve) and the moduli of the solve.
  virtual void TakeReactions(Model& model) const = 0;

  // What the contact checks read of a contact node: negative while it presses on the indenter,
  // zero or positive when it pulls. The specified kernel reads sigY; the axisymmetric one the
  // reaction rY, whose sign is exact where the averaged nodal stress of the contact edge is not.
  virtual double ContactPush(const Node& n) const = 0;

  // Load P (mN), mean contact stress Ssr (MPa) and contact area F (mm2) of the contact nodes.
  virtual void ContactLoad(Model& model, const RingSums& rings) const = 0;
};

// The kernel of a formulation.
const FormulationKernel& KernelOf(Formulation formulation);

// The laws of both materials of the model as its kernel sees them (Law of each).
std::array<Material, 2> LawMaterials(const Model& model);

}  // namespace kestriva
