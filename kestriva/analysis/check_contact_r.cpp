/*
 * Releases contact nodes in node order from the first with sigY >= 0 onward, reSolve acting as the
 * latch, then counts those still pressing.
 */
#include "kestriva/analysis/loading_step.h"
#include "kestriva/analysis/unloading_step.h"
#include "kestriva/model/boundary_codes.h"

namespace kestriva {

void CheckContactR(Model& model, bool& reSolve, std::int32_t& nContact) {
  reSolve = false;
  for (Node& n : model.nodes) {
    if (n.code != kCodeTop) continue;
    if (n.sigY >= 0.0) reSolve = true;
    if (reSolve) n.code = kCodeFree;
  }
  nContact = CountPressing(model);
}

}  // namespace kestriva
