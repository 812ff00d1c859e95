#include "plovar/frame/elem_order.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "common/fatal.h"

namespace plovar {

namespace {

// Elements around each node, through their corner entries (absolute values).
std::vector<std::vector<std::int32_t>> ElementsAtCorners(const SolverState& s) {
  std::vector<std::vector<std::int32_t>> at(std::size_t(std::max(s.nnod, 0)));
  for (std::int32_t e = 1; e <= s.nel; ++e) {
    for (std::int32_t k = 1; k <= 3; ++k) {
      at[std::size_t(std::abs(s.elnod(k, e)) - 1)].push_back(e);
    }
  }
  return at;
}

// Widest level (after the first) of the level numbering from start, or -1 as soon as a level
// shows that start cannot beat the best so far: wider than bestWidth, or as wide and a later
// start (ties go to the lower start). seen[e-1] == stamp marks the elements numbered; marks of
// earlier trials (other stamps) count as unnumbered, so the array is never cleared.
std::int32_t PrunedWidth(std::int32_t start, std::int32_t stamp, const Adjacency& adj,
                         std::int32_t best, std::int32_t bestWidth,
                         std::vector<std::int32_t>& seen, std::vector<std::int32_t>& level,
                         std::vector<std::int32_t>& next) {
  seen[std::size_t(start - 1)] = stamp;
  std::int32_t width = 0;
  level.assign(1, start);
  while (!level.empty()) {
    next.clear();
    for (std::int32_t e : level) {
      for (std::int32_t e2 : adj[std::size_t(e - 1)]) {
        if (seen[std::size_t(e2 - 1)] != stamp) {
          seen[std::size_t(e2 - 1)] = stamp;
          next.push_back(e2);
        }
      }
    }
    const auto size = std::int32_t(next.size());
    if (size > bestWidth || (size == bestWidth && start > best)) return -1;
    width = std::max(width, size);
    level.swap(next);
  }
  return width;
}

// The start of the narrowest level numbering, ties to the lower start: every start is tried,
// but the elements at the far end of a level numbering from element 1 come first, since starts
// on the periphery give narrow fronts and a narrow best lets most other starts stop after a few
// levels.
std::int32_t NarrowestStart(const Adjacency& adj) {
  const auto nel = std::int32_t(adj.size());
  std::vector<std::int32_t> order;
  std::int32_t width = 0;
  LevelNumbering(1, adj, order, width);
  std::vector<std::int32_t> starts;
  for (std::int32_t e = 1; e <= nel; ++e) {
    if (order[std::size_t(e - 1)] > nel - 8) starts.push_back(e);
  }
  for (std::int32_t e = 1; e <= nel; ++e) starts.push_back(e);
  std::vector<std::int32_t> seen(std::size_t(nel), 0), level, next;
  std::int32_t best = 0;
  std::int32_t bestWidth = 10000000;
  std::int32_t stamp = 0;
  for (std::int32_t start : starts) {
    const std::int32_t w = PrunedWidth(start, ++stamp, adj, best, bestWidth, seen, level, next);
    if (w >= 0 && (w < bestWidth || (w == bestWidth && start < best))) {
      best = start;
      bestWidth = w;
    }
  }
  return best;
}

}  // namespace

Adjacency ElementNeighbours(const SolverState& s) {
  const auto at = ElementsAtCorners(s);
  Adjacency adj(std::size_t(s.nel));
  std::vector<char> mark(std::size_t(s.nel) + 1, 0);
  for (std::int32_t e1 = 1; e1 <= s.nel; ++e1) {
    auto& list = adj[std::size_t(e1 - 1)];
    for (std::int32_t k = 1; k <= 3; ++k) {
      for (std::int32_t e2 : at[std::size_t(std::abs(s.elnod(k, e1)) - 1)]) {
        if (e2 != e1 && !mark[std::size_t(e2)]) {
          mark[std::size_t(e2)] = 1;
          list.push_back(e2);
        }
      }
    }
    std::sort(list.begin(), list.end());
    for (std::int32_t e2 : list) mark[std::size_t(e2)] = 0;
  }
  return adj;
}

void LevelNumbering(std::int32_t start, const Adjacency& adj, std::vector<std::int32_t>& order,
                    std::int32_t& width) {
  order.assign(adj.size(), 0);
  order[std::size_t(start - 1)] = 1;
  std::int32_t number = 1;
  width = 0;
  std::vector<std::int32_t> level{start};
  std::vector<std::int32_t> next;
  while (true) {
    next.clear();
    for (std::int32_t e : level) {
      for (std::int32_t e2 : adj[std::size_t(e - 1)]) {
        if (order[std::size_t(e2 - 1)] == 0) {
          order[std::size_t(e2 - 1)] = ++number;
          next.push_back(e2);
        }
      }
    }
    if (std::int32_t(next.size()) > width) width = std::int32_t(next.size());
    if (next.empty()) return;
    level.swap(next);
  }
}

void ApplyElementOrder(SolverState& s, const std::vector<std::int32_t>& order) {
  Array2<std::int32_t, 6> moved;
  moved.assign(s.nel, 0);
  for (std::int32_t e = 1; e <= s.nel; ++e) {
    for (std::int32_t k = 1; k <= 6; ++k) {
      moved(k, order[std::size_t(e - 1)]) = std::abs(s.elnod(k, e));
    }
  }
  s.elnod = std::move(moved);
}

void ElemOrder(SolverState& s) {
  if (s.nel < 1) common::fatalStop("Error in solver.tmp: nel = 0, the mesh has no elements");
  const Adjacency adj = ElementNeighbours(s);
  const std::int32_t best = NarrowestStart(adj);
  std::vector<std::int32_t> order;
  std::int32_t width = 0;
  LevelNumbering(best, adj, order, width);
  const auto lost = std::find(order.begin(), order.end(), 0);
  if (lost != order.end()) {
    common::fatalStop(
        "Error in solver.tmp: the elements are not all connected through corner "
        "nodes (element " +
        std::to_string(lost - order.begin() + 1) + " cannot be reached from element " +
        std::to_string(best) + ")");
  }
  ApplyElementOrder(s, order);
}

}  // namespace plovar
