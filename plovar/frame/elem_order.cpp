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
  std::vector<std::int32_t> order;
  std::int32_t best = 0;
  std::int32_t bestWidth = 10000000;
  for (std::int32_t start = 1; start <= s.nel; ++start) {
    std::int32_t width = 0;
    LevelNumbering(start, adj, order, width);
    if (width < bestWidth) {
      best = start;
      bestWidth = width;
    }
  }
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
