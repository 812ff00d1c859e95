// The result file of a load stage, character by character, on a one-element model.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>

#include "kestriva/analysis/write_visual.h"
#include "test_input_support.h"

namespace kestriva {
namespace {

namespace fs = std::filesystem;

TEST(WriteVisual, FileNameByStage) {
  EXPECT_EQ(VisualFileName(1), "visual_1.tmp");
  EXPECT_EQ(VisualFileName(7), "visual_7.tmp");
  EXPECT_EQ(VisualFileName(12), "visual_12.tmp");
  EXPECT_EQ(VisualFileName(50), "visual_50.tmp");
  // Stages 1 and 50 are the inclusive ends of the numbered range; just outside it, at 0 and 51,
  // the name carries no number.
  EXPECT_EQ(VisualFileName(0), "visual.tmp");
  EXPECT_EQ(VisualFileName(51), "visual.tmp");
}

// Writes the file in a temporary directory and returns its text.
std::string WriteInTempDir(const Model& m, std::int32_t stage) {
  kestriva_test::TempDir dir;
  const fs::path previous = fs::current_path();
  // WriteVisual takes no directory, so the working directory decides where the file lands. It is
  // restored before the checks, which therefore go through dir's path.
  fs::current_path(dir.path());
  WriteVisual(m, stage);
  fs::current_path(previous);
  EXPECT_TRUE(fs::exists(dir / VisualFileName(stage)));
  return kestriva_test::ReadFile(dir / VisualFileName(stage));
}

// A model of nn nodes (all fields zero) and one element with the given corners.
Model OneElementModel(std::int32_t nn, const std::array<std::int32_t, 4>& corners) {
  Model m;
  m.nn = nn;
  m.ne = 1;
  m.nodes.resize(static_cast<std::size_t>(nn));
  m.elems.resize(1);
  m.elem(1).corners = corners;
  m.elem(1).mat = 1;
  return m;
}

TEST(WriteVisual, LayoutOfAOneElementModel) {
  // The corner order fixes the split into triangles: corners 2, 1, 3 and then 3, 1, 4, so {3, 1,
  // 2, 4} gives 1 3 2 and 2 3 4.
  Model m = OneElementModel(4, {3, 1, 2, 4});
  Node& n = m.node(4);
  // Lengths are written times 1000 and positions include the displacement: x gives 1 - 0.5 = 0.5
  // and y gives 2 + 0.25 = 2.25.
  n.x = 0.001;
  n.y = 0.002;
  n.ux = -0.0005;
  n.uy = 0.00025;
  n.epsV = -0.5;
  n.sigI = 250;
  n.epsI = 0.125;
  n.epsX = 1e-3;
  n.epsY = -2e-3;
  n.sigM = -1234.5;
  n.sigX = 10;
  n.sigY = -10;
  n.tauXY = 0.5;
  n.Es = 1e5;
  m.hLayer1 = 0.001;
  m.hLayer2 = 0.002;
  m.yTip = 0.01;
  m.alpha = kPi / 4;
  const std::string zero = " 0.000000E+00";
  std::string zeros;
  // A node line has 17 columns; nodes 1 to 3 keep their zero fields.
  for (int i = 0; i < 17; ++i) zeros += zero;
  // Negative numbers drop the zero before the point, which keeps each column 13 characters wide.
  // In the closing block the tip sits at 1000 * yTip = 10, and alpha = 45 degrees makes the
  // sloping edge run and rise equally, from (0, 10) to (12, 22). Its points repeat columns 4 to 9
  // of node 4.
  const std::string expected =
      "  0.000000E+00  0.000000E+00  0.000000E+00  0.100000E+01\n"
      " 1 \n"
      " 1 1 0 \n"
      "     4     2\n" +
      zeros + "\n" + zeros + "\n" + zeros + "\n" +
      " 0.500000E+00 0.225000E+01 0.000000E+00 -.500000E+00 0.250000E+00 -.500000E+00"
      " 0.250000E+03 0.000000E+00 0.125000E+00 0.100000E-02 -.200000E-02 0.000000E+00"
      " -.123450E+04 0.100000E+02 -.100000E+02 0.500000E+00 0.100000E+06\n"
      " 3 \n"
      "     1    3    2\n"
      " 3 \n"
      "     2    3    4\n"
      " 3 1 \n"
      " 0.000000E+00 0.100000E+02 0.000000E+00 -.500000E+00 0.250000E+00 -.500000E+00"
      " 0.250000E+03 0.000000E+00 0.125000E+00\n"
      " 0.120000E+02 0.220000E+02 0.000000E+00 -.500000E+00 0.250000E+00 -.500000E+00"
      " 0.250000E+03 0.000000E+00 0.125000E+00\n"
      " 0.000000E+00 0.220000E+02 0.000000E+00 -.500000E+00 0.250000E+00 -.500000E+00"
      " 0.250000E+03 0.000000E+00 0.125000E+00\n"
      " 3 \n"
      " 1  3  2 \n";
  EXPECT_EQ(WriteInTempDir(m, 3), expected);
}

// Node numbers beyond four digits widen the triangle columns of the whole file to five.
TEST(WriteVisual, LargeNodeNumbersWidenTheTriangleColumns) {
  const Model m = OneElementModel(10001, {10001, 1, 2, 9999});
  const auto lines = kestriva_test::SplitLines(WriteInTempDir(m, 60));
  // Four header lines, one line per node, two lines per triangle, then six for the closing block.
  ASSERT_EQ(lines.size(), 4u + 10001u + 4u + 6u);
  EXPECT_EQ(lines[3], " 10001     2");
  EXPECT_EQ(lines[4 + 10001 + 1], "      1 10001     2");
  // Node 9999 has only four digits but is padded to the wider column too.
  EXPECT_EQ(lines[4 + 10001 + 3], "      2 10001  9999");
}

}  // namespace
}  // namespace kestriva
