#pragma once
// The kernel of the stage routines as they stand: the in-plane element without hoop strain,
// material 2 scaled by the yield-stress ratio, the bilinear curve taken as it is, and the load
// summed over the rings of the contact nodes' sigY.

#include "kestriva/analysis/formulation_kernel.h"

namespace kestriva {

const FormulationKernel& SpecifiedKernel();

}  // namespace kestriva
