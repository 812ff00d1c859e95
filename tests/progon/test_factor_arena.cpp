// The arena that serves SuiteSparse's allocations during a sparse LU solve: blocks behave as the
// C library's would (contents kept on growth, calloc cleared, aligned, disjoint), the first use
// sizes the arena so that the next use stays inside it, and the process-wide allocator table
// is restored when a use ends.
extern "C" {
#include <SuiteSparse_config.h>
}

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "progon/factor_arena.h"

namespace {

using progon::FactorArena;

// One factorisation's worth of traffic: blocks of many sizes, some grown, some freed early.
// Returns the addresses handed out, after checking every block's contents.
std::vector<void*> Traffic() {
  std::vector<std::pair<unsigned char*, std::size_t>> live;
  std::vector<void*> seen;
  const std::size_t sizes[] = {1, 24, 4096, 0, 100000, 17, 3000000};
  for (const std::size_t n : sizes) {
    auto* p = static_cast<unsigned char*>(SuiteSparse_config.malloc_func(n));
    EXPECT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 16, 0u);
    std::memset(p, static_cast<int>(n % 251), n);
    live.emplace_back(p, n);
    seen.push_back(p);
  }
  auto* zeroed = static_cast<unsigned char*>(SuiteSparse_config.calloc_func(1000, 8));
  EXPECT_TRUE(std::all_of(zeroed, zeroed + 8000, [](unsigned char c) { return c == 0; }));
  live.emplace_back(zeroed, 8000);
  seen.push_back(zeroed);
  // Grow the last block (in place in the arena) and an early one (moved), shrink another.
  for (const std::size_t k : {live.size() - 1, std::size_t{2}, std::size_t{4}}) {
    auto [p, n] = live[k];
    const std::size_t grown = k == 4 ? n / 2 : 3 * n + 5;
    const unsigned char fill = p[0];
    auto* q = static_cast<unsigned char*>(SuiteSparse_config.realloc_func(p, grown));
    EXPECT_NE(q, nullptr);
    const std::size_t kept = std::min(n, grown);
    EXPECT_TRUE(std::all_of(q, q + kept, [fill](unsigned char c) { return c == fill; }));
    std::memset(q, fill, grown);
    live[k] = {q, grown};
    seen.push_back(q);
  }
  // No two live blocks overlap, and each still holds its own fill.
  std::sort(live.begin(), live.end());
  for (std::size_t k = 0; k < live.size(); ++k) {
    if (k + 1 < live.size()) {
      EXPECT_LE(live[k].first + live[k].second, live[k + 1].first);
    }
    const unsigned char fill = live[k].second > 0 ? live[k].first[0] : 0;
    EXPECT_TRUE(std::all_of(live[k].first, live[k].first + live[k].second,
                            [fill](unsigned char c) { return c == fill; }));
  }
  for (auto [p, n] : live) SuiteSparse_config.free_func(p);
  return seen;
}

TEST(FactorArena, BlocksBehaveAsTheCLibrarysAndTheTableIsRestored) {
  const auto before = SuiteSparse_config.malloc_func;
  const auto freeBefore = SuiteSparse_config.free_func;
  FactorArena arena;
  for (int use = 0; use < 3; ++use) {
    const FactorArena::Use scope(arena);
    EXPECT_NE(SuiteSparse_config.malloc_func, before);
    Traffic();
  }
  EXPECT_EQ(SuiteSparse_config.malloc_func, before);
  EXPECT_EQ(SuiteSparse_config.free_func, freeBefore);
}

TEST(FactorArena, TheFirstUseSizesTheArenaAndLaterUsesReuseIt) {
  FactorArena arena;
  EXPECT_EQ(arena.capacity(), 0u);
  std::vector<void*> first, second, third;
  {
    const FactorArena::Use scope(arena);
    first = Traffic();
  }
  const std::size_t sized = arena.capacity();
  EXPECT_GE(sized, 3000000u + 100000u + 3u * 8000u);  // every byte asked for, growth included
  {
    const FactorArena::Use scope(arena);
    second = Traffic();
  }
  {
    const FactorArena::Use scope(arena);
    third = Traffic();
  }
  EXPECT_EQ(arena.capacity(), sized);  // the same traffic fits: no more growth
  EXPECT_EQ(second, third);            // and lands in the same places every time
}

}  // namespace
