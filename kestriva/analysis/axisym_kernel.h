#pragma once
// The kernel of a solid of revolution: the axisymmetric B-bar quadrilateral (axisym_element.h)
// with each material's own E and nu; deformation-theory plasticity with the elastic bulk
// modulus and the secant shear modulus of the bilinear curve read as a law between the von
// Mises equivalent strain (with the hoop strain) and stress; the load from the reactions of the
// contact nodes.

#include "kestriva/analysis/formulation_kernel.h"

namespace kestriva {

const FormulationKernel& AxisymmetricKernel();

// The bilinear curve (E, Et, yield point sig1) of a uniaxial test as the law between the von
// Mises equivalent strain epsI = sqrt(2/3 e:e) of the strain deviator e and the equivalent
// stress sigI: elastic slope 3G with G = E / (2 (1 + nu)), yield at sig1 / (3G), and beyond it
// the slope 3G H / (3G + H) of the same plastic modulus H = E Et / (E - Et), so that a uniaxial
// stress path follows the bilinear curve. A curve whose Et is not below E keeps the ratio Et/E.
Material EquivalentLaw(const Material& mat);

}  // namespace kestriva
