// Element ordering: the level numbering from every start, the choice of the narrowest start
// with ties to the lower one, and the move of the connectivity.

#include <algorithm>
#include <numeric>
#include <random>

#include "plovar/state/elem_order.h"
#include "tests/plovar/test_frame_mesh.h"

namespace plovar {
namespace {

// A state whose elements have the given connectivity; nodes are numbered up to the largest
// entry, all of them corner nodes, with coordinates that identify them.
SolverState WithElements(const std::vector<std::array<std::int32_t, 6>>& elements) {
  frametest::Mesh m;
  m.elnod = elements;
  std::int32_t nnod = 0;
  for (const auto& e : elements) {
    for (std::int32_t n : e) nnod = std::max(nnod, std::abs(n));
  }
  for (std::int32_t i = 1; i <= nnod; ++i) m.coord.push_back({double(i), -double(i)});
  m.ncorn = nnod;
  SolverState s;
  frametest::LoadMesh(s, m);
  for (std::int32_t i = 1; i <= nnod; ++i) s.kode(i) = 10 * i;
  return s;
}

std::array<std::int32_t, 6> Row(const SolverState& s, std::int32_t e) {
  std::array<std::int32_t, 6> r{};
  for (std::int32_t k = 1; k <= 6; ++k) r[std::size_t(k - 1)] = s.elnod(k, e);
  return r;
}

// Middle element 1 shares corner 3 with element 2 and corner 1 with element 3; 2 and 3 share
// nothing (mid-side entries shared between them do not count).
const std::vector<std::array<std::int32_t, 6>> kChain = {
    {1, 2, 3, 8, 9, 10}, {3, 4, 5, 11, 12, 13}, {6, 7, 1, 14, 15, 11}};

TEST(ElemOrder, OneElementKeepsItsNumber) {
  SolverState s = WithElements({{1, 2, 3, 4, 5, 6}});
  Adjacency adj = ElementNeighbours(s);
  EXPECT_EQ(LevelNumbering(1, adj).width, 0);
  ElemOrder(s);
  EXPECT_EQ(Row(s, 1), (std::array<std::int32_t, 6>{1, 2, 3, 4, 5, 6}));
}

TEST(ElemOrder, TwoElementsSharingACornerKeepTheirNumbers) {
  SolverState s = WithElements({{1, 2, 3, 7, 8, 9}, {3, 4, 5, 10, 11, 12}});
  const auto before = std::vector<std::array<std::int32_t, 6>>{Row(s, 1), Row(s, 2)};
  ElemOrder(s);
  EXPECT_EQ(Row(s, 1), before[0]);
  EXPECT_EQ(Row(s, 2), before[1]);
}

TEST(ElemOrder, NeighboursThroughCornersOnly) {
  const Adjacency adj = ElementNeighbours(WithElements(kChain));
  EXPECT_EQ(adj[0], (std::vector<std::int32_t>{2, 3}));
  EXPECT_EQ(adj[1], (std::vector<std::int32_t>{1}));
  EXPECT_EQ(adj[2], (std::vector<std::int32_t>{1}));
}

TEST(ElemOrder, ChainStartsAtTheLowerOfTheNarrowestStarts) {
  SolverState s = WithElements(kChain);
  const Adjacency adj = ElementNeighbours(s);
  EXPECT_EQ(LevelNumbering(1, adj).width, 2);
  EXPECT_EQ(LevelNumbering(2, adj).width, 1);
  EXPECT_EQ(LevelNumbering(3, adj).width, 1);
  EXPECT_EQ(LevelNumbering(2, adj).order, (std::vector<std::int32_t>{2, 1, 3}));

  ElemOrder(s);
  EXPECT_EQ(Row(s, 1), kChain[1]);
  EXPECT_EQ(Row(s, 2), kChain[0]);
  EXPECT_EQ(Row(s, 3), kChain[2]);
}

TEST(ElemOrder, NegativeMarksComeOutPositiveAndNodesStay) {
  std::vector<std::array<std::int32_t, 6>> marked = kChain;
  marked[0][2] = -3;
  marked[2][4] = -15;
  SolverState s = WithElements(marked);
  const SolverState before = s;
  ElemOrder(s);
  EXPECT_EQ(Row(s, 1), kChain[1]);
  EXPECT_EQ(Row(s, 2), kChain[0]);
  EXPECT_EQ(Row(s, 3), kChain[2]);
  for (std::int32_t i = 1; i <= s.nnod; ++i) {
    EXPECT_EQ(s.coord(1, i), before.coord(1, i));
    EXPECT_EQ(s.coord(2, i), before.coord(2, i));
    EXPECT_EQ(s.kode(i), before.kode(i));
  }
}

// On a strip of cells the ordering is a permutation of the elements, and the level structure
// of the kept start is no wider than that of any other start.
TEST(ElemOrder, StripIsPermutedIntoTheNarrowestNumbering) {
  const frametest::Mesh m = frametest::RectangleMesh(3, 5, 0.0, 1.0, 0.0, 2.0);
  SolverState s;
  frametest::LoadMesh(s, m);
  const Adjacency adj = ElementNeighbours(s);
  std::int32_t narrowest = 1 << 30;
  for (std::int32_t start = 1; start <= s.nel; ++start) {
    narrowest = std::min(narrowest, LevelNumbering(start, adj).width);
  }
  ElemOrder(s);
  std::vector<std::array<std::int32_t, 6>> after;
  for (std::int32_t e = 1; e <= s.nel; ++e) after.push_back(Row(s, e));
  auto sortedBefore = m.elnod;
  std::sort(sortedBefore.begin(), sortedBefore.end());
  auto sortedAfter = after;
  std::sort(sortedAfter.begin(), sortedAfter.end());
  EXPECT_EQ(sortedAfter, sortedBefore);
  // The new element 1 is the start: the numbering from it is the identity.
  const LevelOrder fromFirst = LevelNumbering(1, ElementNeighbours(s));
  EXPECT_EQ(fromFirst.width, narrowest);
  for (std::int32_t e = 1; e <= s.nel; ++e) EXPECT_EQ(fromFirst.order[std::size_t(e - 1)], e);
}

// The ordering of a search that numbers from every start to the end, as a plain transcription:
// the first start of the smallest widest level wins.
std::vector<std::array<std::int32_t, 6>> FullSearchOrder(SolverState s) {
  const Adjacency adj = ElementNeighbours(s);
  std::int32_t best = 0, bestWidth = 10000000;
  for (std::int32_t start = 1; start <= s.nel; ++start) {
    const std::int32_t w = LevelNumbering(start, adj).width;
    if (w < bestWidth) {
      best = start;
      bestWidth = w;
    }
  }
  ApplyElementOrder(s, LevelNumbering(best, adj).order);
  std::vector<std::array<std::int32_t, 6>> rows;
  for (std::int32_t e = 1; e <= s.nel; ++e) rows.push_back(Row(s, e));
  return rows;
}

struct OrderCase {
  int nr, nz;
  int holes;  // cells left out (the mesh stays connected through corners in these cases)
  unsigned seed;
};

class PrunedOrder : public ::testing::TestWithParam<OrderCase> {};

// The pruned search keeps the ordering of the full search, connectivity bit for bit, on
// rectangles and perforated rectangles in random element order (many equally narrow starts).
TEST_P(PrunedOrder, SameOrderingAsTheFullSearch) {
  const OrderCase& c = GetParam();
  std::mt19937 rng(c.seed);
  const frametest::Mesh full = frametest::RectangleMesh(c.nr, c.nz, 0.0, 1.0, 0.0, 3.0);
  frametest::Mesh m = full;
  m.elnod.clear();
  std::vector<int> cells(static_cast<std::size_t>(c.nr * c.nz));
  std::iota(cells.begin(), cells.end(), 0);
  std::shuffle(cells.begin(), cells.end(), rng);
  std::vector<char> gone(cells.size(), 0);
  int left = c.holes;
  for (int cell : cells) {
    const int i = cell % c.nr, j = cell / c.nr;
    // Interior cells only, never two side by side: the rest stays connected.
    if (left == 0) break;
    if (i == 0 || j == 0 || i == c.nr - 1 || j == c.nz - 1) continue;
    if (gone[std::size_t(cell - 1)] || gone[std::size_t(cell + 1)] ||
        gone[std::size_t(cell - c.nr)] || gone[std::size_t(cell + c.nr)])
      continue;
    gone[std::size_t(cell)] = 1;
    --left;
  }
  for (int cell = 0; cell < c.nr * c.nz; ++cell) {
    if (gone[std::size_t(cell)]) continue;
    m.elnod.push_back(full.elnod[std::size_t(2 * cell)]);
    m.elnod.push_back(full.elnod[std::size_t(2 * cell + 1)]);
  }
  std::shuffle(m.elnod.begin(), m.elnod.end(), rng);
  SolverState s;
  frametest::LoadMesh(s, m);
  const auto expected = FullSearchOrder(s);
  ElemOrder(s);
  std::vector<std::array<std::int32_t, 6>> rows;
  for (std::int32_t e = 1; e <= s.nel; ++e) rows.push_back(Row(s, e));
  EXPECT_EQ(rows, expected);
}

INSTANTIATE_TEST_SUITE_P(RandomMeshes, PrunedOrder,
                         ::testing::Values(OrderCase{1, 1, 0, 1}, OrderCase{4, 4, 0, 2},
                                           OrderCase{6, 30, 0, 3}, OrderCase{30, 6, 0, 4},
                                           OrderCase{12, 12, 10, 5}, OrderCase{20, 40, 60, 6},
                                           OrderCase{9, 50, 25, 7}, OrderCase{25, 25, 0, 8}));

TEST(ElemOrderDeathTest, NoElementsOrAnUnconnectedMeshStop) {
  SolverState none;
  EXPECT_EXIT(ElemOrder(none), ::testing::ExitedWithCode(1), "");
  SolverState apart = WithElements({{1, 2, 3, 7, 8, 9}, {4, 5, 6, 10, 11, 12}});
  EXPECT_EXIT(ElemOrder(apart), ::testing::ExitedWithCode(1), "");
}

}  // namespace
}  // namespace plovar
