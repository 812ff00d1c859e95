#pragma once
// Input checks of the mesh that the flow solution relies on.

namespace plovar {

struct SolverState;

// Stops with a message naming the element (by its corner nodes) or the node when:
// a connectivity entry lies outside 1..nnod, a corner slot holds a node above ncorn (no
// mean-stress unknown), the element map has det J <= 0 at one of the seven points or its
// corner triangle has no positive area (clockwise or degenerate element), the radius is not
// positive at one of the seven points, a node belongs to no element, or a corner node
// 1..ncorn is a corner of no element (its mean stress would have no equation).
void CheckFlowMesh(const SolverState& s);

}  // namespace plovar
