#include "plovar/state/elem_order.h"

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

// Corner incidence in flat arrays, 0-based: the corners of element e+1 are corner[3e .. 3e+3),
// the elements at node n+1 are element[first[n] .. first[n+1]).
struct Incidence {
  std::vector<std::int32_t> corner, first, element;
  explicit Incidence(const SolverState& s) : first(std::size_t(s.nnod) + 1, 0) {
    for (std::int32_t e = 1; e <= s.nel; ++e) {
      for (std::int32_t k = 1; k <= 3; ++k) {
        corner.push_back(std::abs(s.elnod(k, e)) - 1);
        ++first[std::size_t(corner.back()) + 1];
      }
    }
    for (std::size_t n = 0; n + 1 < first.size(); ++n) first[n + 1] += first[n];
    element.resize(corner.size());
    std::vector<std::int32_t> fill(first.begin(), first.end() - 1);
    for (std::size_t k = 0; k < corner.size(); ++k) {
      element[std::size_t(fill[std::size_t(corner[k])]++)] = std::int32_t(k / 3);
    }
  }
};

// Widest level (after the first) of the level numbering from start, or -1 as soon as a level
// grows wider than limit (then start cannot beat the best so far). The levels are those of
// LevelNumbering, reached through the corner nodes: a node whose elements have been taken once
// gives nothing new later, so each node is passed once. The levels follow one another in
// queue; seen and passed hold the stamp of the trial that numbered an element or passed a
// node, marks of earlier trials count as unmarked, so the arrays are never cleared.
std::int32_t PrunedWidth(std::int32_t start, std::int32_t stamp, const Incidence& mesh,
                         std::int32_t limit, std::vector<std::int32_t>& seen,
                         std::vector<std::int32_t>& passed, std::vector<std::int32_t>& queue) {
  std::size_t head = 0, tail = 0;
  queue[tail++] = start - 1;
  seen[std::size_t(start - 1)] = stamp;
  std::int32_t width = 0;
  while (head < tail) {
    const std::size_t levelEnd = tail;
    for (; head < levelEnd; ++head) {
      const auto e = std::size_t(queue[head]);
      for (std::size_t c = 3 * e; c < 3 * e + 3; ++c) {
        const auto n = std::size_t(mesh.corner[c]);
        if (passed[n] == stamp) continue;
        passed[n] = stamp;
        for (std::int32_t k = mesh.first[n]; k < mesh.first[n + 1]; ++k) {
          const std::int32_t e2 = mesh.element[std::size_t(k)];
          if (seen[std::size_t(e2)] == stamp) continue;
          seen[std::size_t(e2)] = stamp;
          queue[tail++] = e2;
        }
      }
      if (std::int64_t(tail - levelEnd) > limit) return -1;
    }
    width = std::max(width, std::int32_t(tail - levelEnd));
  }
  return width;
}

// Level of every element in the level numbering from start (-1: not reached).
std::vector<std::int32_t> LevelsFrom(std::int32_t start, const Adjacency& adj) {
  std::vector<std::int32_t> level(adj.size(), -1);
  std::vector<std::int32_t> queue{start};
  level[std::size_t(start - 1)] = 0;
  for (std::size_t head = 0; head < queue.size(); ++head) {
    const std::int32_t e = queue[head];
    for (std::int32_t e2 : adj[std::size_t(e - 1)]) {
      if (level[std::size_t(e2 - 1)] >= 0) continue;
      level[std::size_t(e2 - 1)] = level[std::size_t(e - 1)] + 1;
      queue.push_back(e2);
    }
  }
  return level;
}

// A start whose every level numbering would be wider than limit, known without numbering:
// the m - 1 elements after the start fill at most as many levels as the start's farthest
// element lies away, which is at most its distance to a centre element plus the centre's own
// farthest distance (radius). More than limit times that many elements cannot fit.
struct WidthBound {
  std::vector<std::int32_t> toCentre;  // level from the centre, -1 in other parts of the mesh
  std::int64_t radius = 0;
  std::int64_t reached = 0;  // elements of the centre's part of the mesh
  std::int32_t farEnd = 1;   // far end of the numbering from element 1: a good start to try first

  bool tooWide(std::int32_t start, std::int32_t limit) const {
    const std::int32_t d = toCentre[std::size_t(start - 1)];
    return d >= 0 && reached - 1 > std::int64_t(limit) * (d + radius);
  }
};

// The centre: halfway along a longest chain of levels, found from the far end of the level
// numbering from element 1, which the bound keeps too.
WidthBound CentreBound(const Adjacency& adj) {
  const auto farthest = [](const std::vector<std::int32_t>& level) {
    return std::int32_t(std::max_element(level.begin(), level.end()) - level.begin()) + 1;
  };
  const std::int32_t farEnd = farthest(LevelsFrom(1, adj));
  const std::vector<std::int32_t> fromEnd = LevelsFrom(farEnd, adj);
  const std::int32_t half = fromEnd[std::size_t(farthest(fromEnd) - 1)] / 2;
  const std::int32_t centre =
      std::int32_t(std::find(fromEnd.begin(), fromEnd.end(), half) - fromEnd.begin()) + 1;
  WidthBound bound;
  bound.farEnd = farEnd;
  bound.toCentre = LevelsFrom(centre, adj);
  for (std::int32_t d : bound.toCentre) {
    if (d < 0) continue;
    ++bound.reached;
    bound.radius = std::max<std::int64_t>(bound.radius, d);
  }
  return bound;
}

// The start of the narrowest level numbering, ties to the lower start. Every start is judged,
// but the far end of the mesh comes first, since starts on the periphery give narrow
// numberings; against a narrow best, most other starts are ruled out by the centre bound or
// stop after a few levels.
std::int32_t NarrowestStart(const SolverState& s, const Adjacency& adj) {
  const std::int32_t nel = s.nel;
  const WidthBound bound = CentreBound(adj);
  std::vector<std::int32_t> starts{bound.farEnd};
  for (std::int32_t e = 1; e <= nel; ++e) {
    if (e != bound.farEnd) starts.push_back(e);
  }
  const Incidence mesh(s);
  std::vector<std::int32_t> seen(std::size_t(nel), 0), queue(std::size_t(nel), 0);
  std::vector<std::int32_t> passed(std::size_t(s.nnod), 0);
  std::int32_t best = 0;
  std::int32_t bestWidth = 10000000;
  std::int32_t stamp = 0;
  for (std::int32_t start : starts) {
    // A later start must be narrower than the best, an earlier one at most as wide.
    const std::int32_t limit = start > best ? bestWidth - 1 : bestWidth;
    if (bound.tooWide(start, limit)) continue;
    const std::int32_t w = PrunedWidth(start, ++stamp, mesh, limit, seen, passed, queue);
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

LevelOrder LevelNumbering(std::int32_t start, const Adjacency& adj) {
  LevelOrder result;
  std::vector<std::int32_t>& order = result.order;
  order.assign(adj.size(), 0);
  order[std::size_t(start - 1)] = 1;
  std::int32_t number = 1;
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
    if (std::int32_t(next.size()) > result.width) result.width = std::int32_t(next.size());
    if (next.empty()) return result;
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
  const std::int32_t best = NarrowestStart(s, adj);
  const std::vector<std::int32_t> order = LevelNumbering(best, adj).order;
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
