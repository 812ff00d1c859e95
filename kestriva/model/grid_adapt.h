#pragma once
// GridAdapt: quadratic regrading of the node columns.

#include "kestriva/model/model.h"

namespace kestriva {

// Maps every node's x through the quadratic through (0, 0), (C/2, xm) and (C, C), with
// C = Width and xm = C (1 + adaptK) / 2. adaptK < 0 draws the columns towards the axis.
// y, the topology and the extents stay as they are.
void GridAdapt(Model& model);

// The map of one coordinate.
double AdaptX(double x, double Width, double adaptK);

}  // namespace kestriva
