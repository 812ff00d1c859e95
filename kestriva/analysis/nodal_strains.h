#pragma once
// Element strains averaged to the nodes, weighted by element area.

#include <vector>

#include "kestriva/model/model.h"

namespace kestriva {

// Clears epsX, epsY, epsXY, epsT, sigI, Es and epsI of every node, then for every element e:
// the strains of the run's formulation kernel from the corners' x, y, ux, uy with
// area = |area|, and for each corner node whose layer equals the element's material: W += area,
// epsI += area epsI(e), epsX += area ex, epsY += area ey, epsXY += area exy, epsT += area et.
// With elastic set, also Es += area E and sigI += area E epsI(e) (FlowCurve in its elastic mode
// for the kernel's law of the element's material).
// Returns the node weights W (node n at entry n).
std::vector<double> AccumulateNodalStrains(Model& model, bool elastic);

// Divides a node field by the node's weight. A node without weight (no element of its layer
// around it) keeps its cleared value instead of becoming undefined.
void DivideByWeight(Model& model, const std::vector<double>& W, double Node::*field);

}  // namespace kestriva
