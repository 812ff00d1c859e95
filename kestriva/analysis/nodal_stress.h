#pragma once
// Nodal strains, stresses and secant moduli after a solve.

#include "kestriva/model/model.h"

namespace kestriva {

// Threshold below which a residual strain counts as none: 1.0e-16 in single precision.
inline constexpr double kResidualStrainMin = 1.0000000168623835e-16;

// Loading iteration: nodal strains from the total displacements, stress and secant modulus from
// the flow curve of the node's layer as the run's formulation kernel reads it (reloading from
// epsRes while epsI <= epsIUnl), stresses from the secant shear modulus; sets
// Krit_Gs = |mean Es new - mean Es old| / mean Es new.
void NodalStressN(Model& model);

// Unloading solve: elastic nodal strains, stresses and moduli (Es = the elastic modulus of the
// kernel's law of the node's material) from the current ux, uy.
void NodalStressR(Model& model);

}  // namespace kestriva
