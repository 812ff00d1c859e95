#pragma once
// GenGrid: the layered grid of four-node quadrilaterals.

#include "kestriva/model/model.h"

namespace kestriva {

// Single-precision tolerance 1.0e-9 of the boundary tests.
inline constexpr double kBoundaryTol = 9.999999717180685e-10;

// Builds the nodes (column by column from the axis, bottom to top), the elements with their
// materials, the extents, the boundary codes with Npov, and each node's layer and initial sigI.
// Sets nn, ne, Npov, Xmin, Xmax, Ymin, Ymax.
void GenGrid(Model& model);

// Nodes per column of the grid: 2 (nyLayer1 + nyLayer2) + 5 nPeriod - 13.
std::int64_t NodesPerColumn(std::int64_t nyLayer1, std::int64_t nyLayer2, std::int64_t nPeriod);

// Heights of the nodes of one column, bottom to top; y advances by repeated addition of the
// node steps.
std::vector<double> ColumnHeights(const Model& model);

// Material of each element row of a column interval, bottom to top.
std::vector<std::int32_t> RowMaterials(const Model& model);

// Boundary code of a node at (x, y) for the given extents: 9 top and axis, 8 bottom and axis,
// 10 top, 12 axis, 11 bottom, 1 outer edge, else 0.
std::int32_t BoundaryCode(double x, double y, double Xmin, double Xmax, double Ymin, double Ymax);

}  // namespace kestriva
