#pragma once
// Incremental J2 plasticity of the axisymmetric formulation (`--plasticity incremental`): each
// node carries the plastic strain and the equivalent plastic strain at the end of the last
// plastic increment; within an increment the stress follows from the strain by the
// backward-Euler radial return of von Mises plasticity with linear isotropic hardening. Seen
// from the strain minus the increment's starting plastic strain, the return is a secant law
// with the elastic bulk modulus and the shear modulus beta G (beta = q / q_trial <= 1), so the
// secant iteration of a loading step solves it unchanged, the starting plastic strain entering
// the element equations as an initial-strain load.

#include <cstdint>
#include <span>

#include "kestriva/analysis/quad_element.h"
#include "kestriva/model/model.h"

namespace kestriva {

// The return of one node from its current strains and the plastic state it started the
// increment with.
struct RadialReturnPoint {
  double Es = 0.0;     // secant modulus 3 beta G of the strain less the starting plastic strain
  double sigI = 0.0;   // von Mises stress after the return (MPa)
  double beta = 1.0;   // q / q_trial: 1 where the step stays elastic
  double dBar = 0.0;   // increment of the equivalent plastic strain
};

RadialReturnPoint RadialReturn(const Node& n, const Material& mat);

// Stresses of a node after its return: the mean stress from the volumetric strain and the
// elastic bulk modulus, the deviator 2 beta G (e - e_p) with the secant modulus n.Es.
void ReturnedStresses(Node& n, const Material& mat);

// Adds the initial-strain load sum_g B_g^T D_g e_p,g volume_g of element e to f (x1..x4,
// y1..y4, global frame), D_g with the corner secant moduli as in the element stiffness and e_p
// interpolated from the corners' starting plastic strains.
void AddPlasticStrainLoad(const Model& model, std::int32_t e, std::span<double> f);

// Ends a plastic increment: the plastic strain and the equivalent plastic strain of every node
// move to the values of its return at the current strains (the nodal strains must be those of
// the final solve).
void CommitPlasticStrain(Model& model);

// Depth between the plastic increments of a loading without contact events: an eighth of the
// row height of the top sublayer (mm).
double PlasticIncrementDepth(const Model& model);

// Ends a plastic increment of a loading under incremental plasticity, at a contact event or a
// depth of the lattice of PlasticIncrementDepth: the nodal strains and stresses of the final solve, then
// CommitPlasticStrain. Nothing under deformation theory.
void CommitPlasticIncrement(Model& model);

}  // namespace kestriva
