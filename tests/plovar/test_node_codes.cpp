// The node code table against what each code of the exchange file means to the forming
// solver, written out by hand code by code; the routines' own tests read the table.

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

#include "plovar/state/node_codes.h"

namespace plovar {
namespace {

// What a code does, one letter per property: c contact node, f local frame, p normal penalty,
// r friction, s slides at its radial speed, o reference circle of the force, w friction power,
// d die material; then the prescribed velocity.
struct Meaning {
  std::int32_t code;
  const char* props;
  FixedVelocity fixes;
};

constexpr FixedVelocity kFree = FixedVelocity::kNone;
constexpr FixedVelocity kRadial0 = FixedVelocity::kRadialZero;
constexpr FixedVelocity kRadialIn = FixedVelocity::kRadialInput;
constexpr FixedVelocity kAxialIn = FixedVelocity::kAxialInput;

const Meaning kMeanings[] = {
    {1, "c", kFree},       {2, "d", kFree},       {3, "d", kFree},       {5, "c", kRadial0},
    {8, "c", kRadialIn},   {9, "cfpr", kFree},    {10, "cso", kAxialIn}, {11, "cfr", kRadial0},
    {65, "c", kFree},      {69, "c", kRadial0},   {72, "c", kRadialIn},  {73, "cfprw", kFree},
    {74, "cso", kAxialIn}, {75, "cfr", kRadial0},
};

Meaning MeaningOf(std::int32_t code) {
  for (const Meaning& m : kMeanings) {
    if (m.code == code) return m;
  }
  return {code, "", kFree};
}

bool Has(const Meaning& m, char p) {
  return std::string_view(m.props).find(p) != std::string_view::npos;
}

TEST(NodeCodes, EveryCodeDoesWhatItMeans) {
  for (std::int32_t code = -3; code <= 130; ++code) {
    const Meaning m = MeaningOf(code);
    const NodeCode c = NodeCodeOf(code);
    EXPECT_EQ(c.code, code);
    EXPECT_EQ(c.contact, Has(m, 'c')) << code;
    EXPECT_EQ(c.framed, Has(m, 'f')) << code;
    EXPECT_EQ(c.penalty, Has(m, 'p')) << code;
    EXPECT_EQ(c.friction, Has(m, 'r')) << code;
    EXPECT_EQ(c.radialSliding, Has(m, 's')) << code;
    EXPECT_EQ(c.referenceCircle, Has(m, 'o')) << code;
    EXPECT_EQ(c.frictionPower, Has(m, 'w')) << code;
    EXPECT_EQ(c.dieMaterial, Has(m, 'd')) << code;
    EXPECT_EQ(c.fixes, m.fixes) << code;
  }
}

TEST(NodeCodes, FramedPenaltyAndFrictionCodesAreContactCodes) {
  for (const NodeCode& c : kNodeCodes) {
    EXPECT_TRUE(c.contact || !(c.framed || c.penalty || c.friction)) << c.code;
  }
}

}  // namespace
}  // namespace plovar
