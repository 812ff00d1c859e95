#pragma once
// Boundary codes `code` of the nodes of the indentation grid: one table of where each code lies
// and what it fixes of the node's displacement. A code not in the table fixes nothing.

#include <array>
#include <cstdint>

namespace kestriva {

inline constexpr std::int32_t kCodeInterior = 0;    // interior node
inline constexpr std::int32_t kCodeFree = 1;        // outer edge; top surface out of contact
inline constexpr std::int32_t kCodeAxisBottom = 8;  // bottom node on the axis
inline constexpr std::int32_t kCodeAxisTop = 9;     // top node on the axis, under the tip
inline constexpr std::int32_t kCodeTop = 10;        // top surface; in a step: in contact
inline constexpr std::int32_t kCodeBottom = 11;     // bottom node off the axis
inline constexpr std::int32_t kCodeAxis = 12;       // axis node between bottom and top

// What a code does with the vertical displacement.
enum class VerticalFix : std::uint8_t {
  kFree,        // nothing
  kZero,        // uy = 0
  kPrescribed,  // uy = the node's prescribed value (the indenter's push)
};

struct BoundaryRule {
  std::int32_t code = kCodeInterior;
  bool radialZero = false;  // ux = 0 (on the axis)
  VerticalFix vertical = VerticalFix::kFree;
  bool underIndenter = false;  // the indenter can press the node: its contact stress counts
};

inline constexpr std::array<BoundaryRule, 7> kBoundaryRules = {{
    {kCodeInterior, false, VerticalFix::kFree, false},
    {kCodeFree, false, VerticalFix::kFree, false},
    {kCodeAxisBottom, true, VerticalFix::kZero, false},
    {kCodeAxisTop, true, VerticalFix::kPrescribed, true},
    {kCodeTop, false, VerticalFix::kPrescribed, true},
    {kCodeBottom, false, VerticalFix::kZero, false},
    {kCodeAxis, true, VerticalFix::kFree, false},
}};

// The rule of `code`; a code not in the table gets the rule of an interior node.
constexpr BoundaryRule BoundaryRuleOf(std::int32_t code) {
  for (const BoundaryRule& r : kBoundaryRules) {
    if (r.code == code) return r;
  }
  return BoundaryRule{code};
}

}  // namespace kestriva
