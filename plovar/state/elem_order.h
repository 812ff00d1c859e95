#pragma once
// Element ordering for a narrow front: breadth-first level numbering from every element, the
// start with the smallest widest level wins (ties to the lower start).

#include <cstdint>
#include <vector>

#include "plovar/state/solver_state.h"

namespace plovar {

// Neighbour lists: adj[e-1] holds, in ascending order, the elements other than e that share a
// corner node with e.
using Adjacency = std::vector<std::vector<std::int32_t>>;

// Rewrites elnod in the new element order; every entry comes out positive. nel = 0 and a mesh
// whose elements are not all connected through corner nodes are fatal errors.
void ElemOrder(SolverState& s);

// Neighbours through corner nodes (entries by absolute value).
Adjacency ElementNeighbours(const SolverState& s);

// A level numbering of the elements: order[e-1] is the new number of old element e (0 if
// unreached); width is the size of the largest level after the first.
struct LevelOrder {
  std::vector<std::int32_t> order;
  std::int32_t width = 0;
};

// Numbers the elements by levels from start.
LevelOrder LevelNumbering(std::int32_t start, const Adjacency& adj);

// Moves every element e to position order[e-1] (absolute values of its entries).
void ApplyElementOrder(SolverState& s, const std::vector<std::int32_t>& order);

}  // namespace plovar
