/*
 * Sums the effective advances of the loading stages and keeps the deepest point.
 */
#include "kestriva/model/load_schedule.h"

namespace kestriva {

double EffectiveDepthChange(const Model& model, std::int32_t i) {
  const bool reload = i >= 3 && i % 2 == 1;
  return reload ? model.dLoad(i) + model.dLoad(i - 1) : model.dLoad(i);
}

DeepestDepth DeepestLoadingDepth(const Model& model) {
  DeepestDepth deepest;
  double depth = 0.0;
  for (std::int32_t i = 1; i <= model.nLoad; ++i) {
    // Changes of 3, -1 and 2 give depth 3, a skipped stage, then 3 + (2 - 1) = 4 at stage 3.
    if (model.dLoad(i) < 0.0) continue;
    depth += EffectiveDepthChange(model, i);
    // The stage test lets the first loading stage count even at zero depth; on a tie the earlier
    // stage stays.
    if (deepest.stage == 0 || depth > deepest.depth) deepest = DeepestDepth{depth, i};
  }
  return deepest;
}

}  // namespace kestriva
