#pragma once
// The depths that the load-stage table drives the indenter to.

#include <cstdint>

#include "kestriva/model/model.h"

namespace kestriva {

// Depth change that loading stage i applies: dLoad(i), and for a reloading stage 2j + 1
// (j >= 1) also the depth dLoad(2j) that the unloading stage before it gave back.
double EffectiveDepthChange(const Model& model, std::int32_t i);

// The deepest indenter depth of the schedule (mm) and the loading stage that reaches it. A
// loading stage advances the depth by its effective change; an unloading stage ends at the
// depth of the loading before it.
struct DeepestDepth {
  double depth = 0.0;
  std::int32_t stage = 0;
};
DeepestDepth DeepestLoadingDepth(const Model& model);

}  // namespace kestriva
