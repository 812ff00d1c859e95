#pragma once
// The release of contact nodes after a solve: a contact node that no longer presses on the
// indenter leaves the contact set, and the nodes still pressing are counted.

#include <cstdint>

#include "kestriva/model/model.h"

namespace kestriva {

// Outcome of a contact check.
struct ContactRelease {
  bool reSolve = false;       // a contact node was released
  // Nodes of code 10 or 9 whose push (sigY; the reaction rY in the axisymmetric formulation,
  // FormulationKernel::ContactPush) is <= 0 after the release.
  std::int32_t nContact = 0;
};

// Loading step: releases contact nodes (code 10) whose push is >= 0 to code 1.
ContactRelease CheckContactN(Model& model);

// Unloading step: releases the first contact node (code 10) with a push >= 0 and every later
// contact node in node order to code 1.
ContactRelease CheckContactR(Model& model);

// Number of nodes of code 10 or 9 with a push <= 0.
std::int32_t CountPressing(const Model& model);

}  // namespace kestriva
