#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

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

}  // namespace
