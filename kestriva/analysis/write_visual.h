#pragma once
// The result file of a load stage for the plotting tool.

#include <cstdint>
#include <string>

#include "kestriva/model/model.h"

namespace kestriva {

// "visual_1.tmp" .. "visual_50.tmp" for stage 1 .. 50, "visual.tmp" for any other number.
std::string VisualFileName(std::int32_t stage);

// Writes the deformed nodes (17 values each, lengths in micrometres), the elements as two
// triangles each, and the indenter triangle into the working directory's result file of the
// stage.
void WriteVisual(const Model& model, std::int32_t stage);

}  // namespace kestriva
