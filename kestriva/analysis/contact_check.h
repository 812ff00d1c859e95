#pragma once
// The release of contact nodes after a solve: a contact node that no longer presses on the
// indenter leaves the contact set, and the nodes still pressing are counted.

#include <cstdint>

#include "kestriva/model/model.h"

namespace kestriva {

// Loading step: releases contact nodes (code 10) whose sigY >= 0 to code 1; reSolve tells
// whether one was released; nContact counts the nodes of code 10 or 9 with sigY <= 0.
void CheckContactN(Model& model, bool& reSolve, std::int32_t& nContact);

// Unloading step: releases the first contact node (code 10) with sigY >= 0 and every later
// contact node in node order to code 1; nContact counts the nodes of code 10 or 9 with
// sigY <= 0.
void CheckContactR(Model& model, bool& reSolve, std::int32_t& nContact);

// Number of nodes of code 10 or 9 with sigY <= 0.
std::int32_t CountPressing(const Model& model);

}  // namespace kestriva
