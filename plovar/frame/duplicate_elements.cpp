/*
 * Reduces each element to its sorted corner numbers and looks that triple up in a hash map of the
 * elements already passed. The first triple found twice stops the call.
 */
#include "plovar/frame/duplicate_elements.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unordered_map>

#include "common/fatal.h"
#include "plovar/frame/solver_state.h"

namespace plovar {

namespace {

using Corners = std::array<std::int32_t, 3>;

struct CornersHash {
  // The result depends on the order of the corners, so equal sets hash alike only once
  // SortedCorners has sorted them.
  std::size_t operator()(const Corners& c) const {
    std::uint64_t h = 1469598103934665603ull;
    for (const std::int32_t n : c) {
      h ^= static_cast<std::uint32_t>(n);
      h *= 1099511628211ull;
    }
    return static_cast<std::size_t>(h);
  }
};

// The three corner nodes of element e, in ascending order.
Corners SortedCorners(const SolverState& s, std::int32_t e) {
  // The sign of an entry is dropped, and corners (7, 2, 5) and (5, 7, 2) both become (2, 5, 7).
  Corners c{std::abs(s.elnod(1, e)), std::abs(s.elnod(2, e)), std::abs(s.elnod(3, e))};
  std::sort(c.begin(), c.end());
  return c;
}

}  // namespace

void CheckDuplicateElements(const SolverState& s) {
  std::unordered_map<Corners, std::int32_t, CornersHash> first;
  first.reserve(static_cast<std::size_t>(std::max(s.nel, 0)));
  for (std::int32_t e = 1; e <= s.nel; ++e) {
    const Corners c = SortedCorners(s, e);
    // When the key exists, emplace leaves the entry alone, so at->second is the earlier element.
    const auto [at, inserted] = first.emplace(c, e);
    if (!inserted) {
      common::fatalStop("Error in solver.tmp: elements " + std::to_string(at->second) + " and " +
                        std::to_string(e) + " have the same three corners (" +
                        std::to_string(c[0]) + ", " + std::to_string(c[1]) + ", " +
                        std::to_string(c[2]) + ")");
    }
  }
}

}  // namespace plovar
