// The grid file "gr2d.txt": header, counts line, node and element lines to the character.

#include <gtest/gtest.h>

#include <string>

#include "kestriva/model/gen_grid.h"
#include "kestriva/model/write_gr2d.h"
#include "test_input_support.h"

namespace kestriva {
namespace {

using kestriva_test::ReadFile;
using kestriva_test::SplitLines;
using kestriva_test::TempDir;

// The mantissa starts with 0., so 0.003 prints as 0.300000E-02; the last argument, the node count,
// sets the width of the number column.
TEST(Gr2d, ExampleNodeLine) {
  Node node;
  node.x = 0.25;
  node.y = 0.003;
  node.code = 12;
  EXPECT_EQ(Gr2dNodeLine(7, node, 84), "    7  0.250000E+00  0.300000E-02  12");
  // The minus sign takes one of the two blanks before x, so later columns do not shift.
  node.x = -0.5;
  EXPECT_EQ(Gr2dNodeLine(7, node, 84), "    7 -0.500000E+00  0.300000E-02  12");
}

// A column keeps its width while the grid's numbers fit it and widens for the whole file when
// they do not: never asterisks.
TEST(Gr2d, LargeNumbersWidenTheirColumns) {
  Node node;
  EXPECT_EQ(Gr2dNodeLine(9999, node, 9999).substr(0, 5), " 9999");
  // The width follows the count, not the number printed: 10000 needs five digits and a blank, so
  // node 12 is padded to six.
  EXPECT_EQ(Gr2dNodeLine(12, node, 10000).substr(0, 6), "    12");
  EXPECT_EQ(Gr2dNodeLine(10000, node, 10000).substr(0, 6), " 10000");
  Element elem;
  elem.corners = {123456, 10000, 9999, 999999};
  elem.mat = 2;
  EXPECT_EQ(Gr2dElementLine(12345, elem, 999999, 99999),
            " 12345 123456  10000   9999 999999      2");
  elem.corners = {1234567, 10000, 9999, 999999};
  // Seven-digit nodes widen the four corner columns to 8, six-digit elements the first to 7; the
  // material column stays at 7.
  EXPECT_EQ(Gr2dElementLine(7, elem, 1234567, 123456),
            "      7 1234567   10000    9999  999999      2");
  EXPECT_EQ(Gr2dCountsLine(84, 65, 36), "     84     65     36");
  // Each count widens alone.
  EXPECT_EQ(Gr2dCountsLine(1234567, 65, 36), " 1234567     65     36");
}

TEST(Gr2d, WholeFileLayout) {
  Model m = kestriva_test::SmallGridModel();
  GenGrid(m);
  TempDir dir;
  WriteGr2d(m, dir / "gr2d.txt");
  const auto lines = SplitLines(ReadFile(dir / "gr2d.txt"));
  ASSERT_EQ(lines.size(), 5u + 84u + 65u);
  EXPECT_EQ(lines[0], " *********************************************** ");
  EXPECT_EQ(lines[0].size(), 49u);
  EXPECT_EQ(lines[1], "  2d grid generation for multi layers materials ");
  EXPECT_EQ(lines[1].size(), 48u);
  EXPECT_EQ(lines[3], lines[0]);
  EXPECT_EQ(lines[4], "     84     65     36");
  // Node lines: 5 + 14 + 14 + 4 = 37; element lines: 6 + 5 * 7 = 41.
  for (std::size_t i = 5; i < 5 + 84; ++i) EXPECT_EQ(lines[i].size(), 37u) << lines[i];
  for (std::size_t i = 5 + 84; i < lines.size(); ++i) EXPECT_EQ(lines[i].size(), 41u) << lines[i];
  EXPECT_EQ(lines[5], "    1  0.000000E+00  0.000000E+00   8");
  // Numbering climbs each column of 14 nodes, so node 15 starts the second.
  EXPECT_EQ(lines[5 + 13], "   14  0.000000E+00  0.900000E-02   9");
  // Corners run counterclockwise from the upper right.
  EXPECT_EQ(lines[5 + 84], "     1     16      2      1     15      2");
  EXPECT_EQ(lines.back(), "    65     84     70     69     83      2");
}

}  // namespace
}  // namespace kestriva
