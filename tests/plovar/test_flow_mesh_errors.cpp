// Bad meshes stop the call with a message that names the element or the node, instead of
// feeding a negative Jacobian or an empty node average into the flow solution.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>

#include "test_flow_case.h"

namespace {

using plovar::flowtest::BuildMesh;
using plovar::flowtest::Call;
using plovar::flowtest::FlowCase;
using plovar::flowtest::Point;
using plovar::flowtest::ReadText;
using plovar::flowtest::TempDir;
using plovar::flowtest::WriteInput;

FlowCase Block() {
  FlowCase c = BuildMesh(2, 2, [](int i, int j) { return Point{10.0 * i, 10.0 * j}; }).c;
  for (auto& v : c.vel) v = {0.0, 10.0};
  return c;
}

// Runs the call on c and expects a fatal stop whose message contains `text`.
void ExpectStop(const FlowCase& c, const std::string& text) {
  TempDir dir;
  WriteInput(c, dir.path() / "solver.tmp", true);
#ifdef PLOVAR_HOST
  EXPECT_EQ(Call(dir.path(), true), 1);
  EXPECT_NE(ReadText(dir.path() / "host.out").find(text), std::string::npos)
      << ReadText(dir.path() / "host.out");
#else
  EXPECT_EXIT(Call(dir.path(), true), ::testing::ExitedWithCode(1), "");
#endif
}

TEST(FlowMeshErrors, ClockwiseElementIsNamedByItsCornerNodes) {
  FlowCase c = Block();
  auto& e = c.elnod[2];
  std::swap(e[1], e[2]);  // corners 2 and 3, and with them the mid-side nodes 3-1 and 1-2
  std::swap(e[3], e[4]);
  ExpectStop(c, "element with corner nodes " + std::to_string(e[0]) + " " + std::to_string(e[1]) +
                    " " + std::to_string(e[2]) + " is clockwise or degenerate");
}

TEST(FlowMeshErrors, DegenerateElementStops) {
  FlowCase c = Block();
  // Move the third corner of element 1 onto the line through its first two corners.
  const auto& e = c.elnod[0];
  c.x[std::size_t(e[2] - 1)] = {5.0, 0.0};
  ExpectStop(c, "is clockwise or degenerate");
}

TEST(FlowMeshErrors, ElementAcrossTheAxisStops) {
  FlowCase c = Block();
  for (auto& p : c.x) p.r -= 10.0;  // radii -10 .. 10: the hoop term would divide by R <= 0
  ExpectStop(c, "reaches the axis or negative radii");
}

TEST(FlowMeshErrors, NodeOfNoElementIsNamed) {
  FlowCase c = Block();
  c.x.push_back({30.0, 30.0});
  c.kode.push_back(0);
  c.vel.push_back({0.0, 0.0});
  c.temp.push_back(20.0);
  ExpectStop(c, "node " + std::to_string(c.nnod()) + " belongs to no element");
}

// An element repeating another one's three corners (in the same or another order, once or
// 30 000 times) is refused before the element ordering, naming both by their file numbers.
TEST(FlowMeshErrors, DuplicateElementNamesBothElements) {
  const struct {
    const char* what;
    std::size_t copied;  // element repeated, 1-based
    std::size_t copies;
    bool rotated;  // the copy starts at its second corner
  } cases[] = {
      {"one exact copy", 3, 1, false},
      {"a copy starting at another corner", 5, 1, true},
      {"30 000 copies", 1, 30000, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    FlowCase c = Block();
    const std::size_t nel = c.elnod.size();
    auto copy = c.elnod[k.copied - 1];
    if (k.rotated) copy = {copy[1], copy[2], copy[0], copy[4], copy[5], copy[3]};
    c.elnod.insert(c.elnod.end(), k.copies, copy);
    auto corners = c.elnod[k.copied - 1];
    std::sort(corners.begin(), corners.begin() + 3);
    ExpectStop(c, "Error in solver.tmp: elements " + std::to_string(k.copied) + " and " +
                      std::to_string(nel + 1) + " have the same three corners (" +
                      std::to_string(corners[0]) + ", " + std::to_string(corners[1]) + ", " +
                      std::to_string(corners[2]) + ")");
  }
}

}  // namespace
