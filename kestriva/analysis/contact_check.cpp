#include "kestriva/analysis/contact_check.h"

#include "kestriva/model/boundary_codes.h"

namespace kestriva {

std::int32_t CountPressing(const Model& model) {
  std::int32_t count = 0;
  for (const Node& n : model.nodes) {
    if ((n.code == 10 || n.code == 9) && n.sigY <= 0.0) ++count;
  }
  return count;
}

void CheckContactN(Model& model, bool& reSolve, std::int32_t& nContact) {
  reSolve = false;
  for (Node& n : model.nodes) {
    if (n.code == 10 && n.sigY >= 0.0) {
      n.code = 1;
      reSolve = true;
    }
  }
  nContact = CountPressing(model);
}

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
