/*
 * Maps the formulation to its kernel and gives both materials' laws in the order of their numbers.
 */
#include "kestriva/analysis/formulation_kernel.h"

#include "kestriva/analysis/axisym_kernel.h"
#include "kestriva/analysis/specified_kernel.h"

namespace kestriva {

const FormulationKernel& KernelOf(Formulation formulation) {
  switch (formulation) {
    case Formulation::kAxisymmetric:
      return AxisymmetricKernel();
    case Formulation::kSpecified:
      break;
  }
  // Also reached by a value outside the enumeration, so the function returns a kernel in each
  // case.
  return SpecifiedKernel();
}

std::array<Material, 2> LawMaterials(const Model& model) {
  const FormulationKernel& kernel = KernelOf(model.formulation);
  return {kernel.Law(model.mat(1)), kernel.Law(model.mat(2))};
}

}  // namespace kestriva
