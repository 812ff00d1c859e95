/*
 * Frees contact nodes that have stopped pressing, judged by the formulation kernel's ContactPush,
 * where negative means pressing. Both checks change the codes first and count afterwards, so
 * nContact describes the new contact set.
 */
#include "kestriva/analysis/contact_check.h"

#include "kestriva/analysis/formulation_kernel.h"
#include "kestriva/model/boundary_codes.h"

namespace kestriva {

std::int32_t CountPressing(const Model& model) {
  const FormulationKernel& kernel = KernelOf(model.formulation);
  std::int32_t count = 0;
  for (const Node& n : model.nodes) {
    if (BoundaryRuleOf(n.code).underIndenter && kernel.ContactPush(n) <= 0.0) ++count;
  }
  return count;
}

ContactRelease CheckContactN(Model& model) {
  const FormulationKernel& kernel = KernelOf(model.formulation);
  ContactRelease r;
  for (Node& n : model.nodes) {
    // Each node is judged alone; a push of exactly zero also releases.
    if (n.code == kCodeTop && kernel.ContactPush(n) >= 0.0) {
      n.code = kCodeFree;
      n.face = FaceHold{};
      r.reSolve = true;
    }
  }
  r.nContact = CountPressing(model);
  return r;
}

ContactRelease CheckContactR(Model& model) {
  const FormulationKernel& kernel = KernelOf(model.formulation);
  ContactRelease r;
  for (Node& n : model.nodes) {
    if (n.code != kCodeTop) continue;
    if (kernel.ContactPush(n) >= 0.0) r.reSolve = true;
    // The flag stays set: pushes -2, 1, -3 free the second and third nodes, where CheckContactN
    // frees only the second.
    if (r.reSolve) {
      n.code = kCodeFree;
      n.face = FaceHold{};
    }
  }
  r.nContact = CountPressing(model);
  return r;
}

}  // namespace kestriva
