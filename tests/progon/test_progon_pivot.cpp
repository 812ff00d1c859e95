#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "progon/front_work.h"
#include "progon/pivot_search.h"
#include "progon/progon_internal.h"

namespace {

// A 3 x 3 front given row by row, stored column by column as the solver keeps it.
std::vector<float> front(std::initializer_list<float> rows) {
  std::vector<float> byRow(rows), eq(9);
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) eq[i + 3 * j] = byRow[3 * i + j];
  }
  return eq;
}

struct PivotCase {
  const char* name;
  std::vector<float> eq;
  std::vector<std::int32_t> fcol, frow;
  std::int32_t pr, pc;
  float piv;
};

const PivotCase kPivotCases[] = {
    {"LargestMagnitudeWins", front({1, 2, 3, -9, 4, 5, 6, 7, 8}), {0, 1, 2}, {0, 1, 2}, 1, 0, -9},
    {"OnlyFullySummedRowsAndColumns",
     front({1, 2, 30, 5, 4, 6, 90, 7, 8}),
     {0, 1},
     {0, 1},
     1,
     0,
     5},
    {"TieGoesToTheLaterColumn", front({0, 0, -7, 0, 0, 0, 7, 0, 0}), {0, 2}, {0, 2}, 0, 2, -7},
    {"TieWithinAColumnGoesToTheLaterRow",
     front({0, 3, 0, 0, -3, 0, 0, 1, 0}),
     {0, 1},
     {0, 1, 2},
     1,
     1,
     -3},
    {"AllEqualMagnitudesTakeTheLastCandidate",
     front({2, -2, 2, -2, 2, -2, 2, -2, 2}),
     {0, 2},
     {0, 1},
     1,
     2,
     -2},
    {"AllZeroTakesTheLastCandidate", front({0, 0, 0, 0, 0, 0, 0, 0, 0}), {1, 2}, {0, 1}, 1, 2, 0},
};

class ChoosePivotCases : public ::testing::TestWithParam<PivotCase> {};

TEST_P(ChoosePivotCases, PicksThePivotOfTheSearchOrder) {
  const PivotCase& c = GetParam();
  const progon::Pivot p = progon::ChoosePivot(c.eq, 3, c.fcol, c.frow);
  EXPECT_EQ(p.pr, c.pr);
  EXPECT_EQ(p.pc, c.pc);
  EXPECT_EQ(p.piv, c.piv);
}

INSTANTIATE_TEST_SUITE_P(Fronts, ChoosePivotCases, ::testing::ValuesIn(kPivotCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The search of the solver (column keys kept with the front) against the full rescan of
// ChoosePivot on random fronts whose entries come from a few magnitudes of both signs, so that
// most searches meet ties across columns and within a column; some entries are +-0, infinite or
// NaN, some slots eliminated (0 in the lists). Then the keys are kept through updates of single
// columns, as the elimination keeps them.
struct RandomFront {
  std::uint32_t seed;
  std::int32_t slots;      // front width
  std::int32_t used;       // row and column slots in use
  double fullySummed;      // share of fully summed rows and columns
  double special;          // share of zeros, infinities and NaNs among the entries
};

const RandomFront kRandomFronts[] = {
    {1, 8, 8, 0.5, 0.0},   {2, 8, 5, 0.8, 0.1},    {3, 17, 17, 0.3, 0.2},
    {4, 33, 30, 0.6, 0.05}, {5, 64, 64, 1.0, 0.0},  {6, 64, 40, 0.1, 0.3},
    {7, 100, 97, 0.5, 0.02}, {8, 5, 5, 1.0, 0.9},   {9, 40, 40, 0.4, 1.0},
    {10, 129, 120, 0.7, 0.01}, {11, 3, 2, 1.0, 0.5}, {12, 250, 250, 0.2, 0.0},
};

class PivotSearchRandom : public ::testing::TestWithParam<RandomFront> {};

float randomEntry(std::mt19937& rng, double special) {
  constexpr float kMagnitudes[] = {0.5f, 1.0f, 1.5f, 2.0f, 3.0f};
  std::uniform_real_distribution<double> u(0.0, 1.0);
  if (u(rng) < special) {
    constexpr float kSpecial[] = {0.0f, -0.0f, std::numeric_limits<float>::infinity(),
                                  -std::numeric_limits<float>::infinity(),
                                  std::numeric_limits<float>::quiet_NaN()};
    return kSpecial[rng() % 5];
  }
  const float x = kMagnitudes[rng() % 5];
  return rng() % 2 ? x : -x;
}

progon::Pivot fullRescan(progon::FrontWork& w) {
  const auto nfc = static_cast<std::size_t>(progon::FullySummed(w.lcol, w.ncol, w.fcol));
  const auto nfr = static_cast<std::size_t>(progon::FullySummed(w.lrow, w.nrow, w.frow));
  return progon::ChoosePivot(w.eq, static_cast<std::int32_t>(w.width()),
                             std::span(w.fcol).first(nfc), std::span(w.frow).first(nfr));
}

void expectSamePivot(const progon::Pivot& keys, const progon::Pivot& rescan, int round) {
  EXPECT_EQ(keys.pr, rescan.pr) << "round " << round;
  EXPECT_EQ(keys.pc, rescan.pc) << "round " << round;
  EXPECT_EQ(std::bit_cast<std::uint32_t>(keys.piv), std::bit_cast<std::uint32_t>(rescan.piv))
      << "round " << round;
}

TEST_P(PivotSearchRandom, KeysChooseThePivotOfTheFullRescan) {
  const RandomFront c = GetParam();
  std::mt19937 rng(c.seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  progon::Sizes sizes;
  sizes.nfront = c.slots;
  progon::FrontWork w;
  w.prepare(sizes, 1, 1, 0);
  w.nrow = w.ncol = c.used;
  for (int round = 0; round < 20; ++round) {
    for (std::int32_t i = 0; i < c.used; ++i) {
      const std::int32_t sign = u(rng) < c.fullySummed ? -1 : 1;
      w.lrow[static_cast<std::size_t>(i)] = u(rng) < 0.1 ? 0 : sign * (i + 1);
      const std::int32_t colSign = u(rng) < c.fullySummed ? -1 : 1;
      w.lcol[static_cast<std::size_t>(i)] = u(rng) < 0.1 ? 0 : colSign * (i + 1);
    }
    for (auto& x : w.eq) x = randomEntry(rng, c.special);
    progon::ScanPivotKeys(w);
    expectSamePivot(progon::ChooseByKeys(w), fullRescan(w), round);
    // Single columns change (as an update changes them) and get their keys anew.
    for (int change = 0; change < 5; ++change) {
      const auto j = static_cast<std::int32_t>(rng() % static_cast<std::uint32_t>(c.used));
      for (std::int32_t i = 0; i < c.used; ++i) w.column(j)[i] = randomEntry(rng, c.special);
      progon::RefreshColumnKey(w, j);
      expectSamePivot(progon::ChooseByKeys(w), fullRescan(w), round);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, PivotSearchRandom, ::testing::ValuesIn(kRandomFronts),
                         [](const auto& info) { return "seed" + std::to_string(info.param.seed); });

}  // namespace
