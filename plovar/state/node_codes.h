#pragma once
// Node boundary codes `kode` of the exchange file: one table of what each code makes of its
// node. Every routine that acts on a code asks this table; a code not in it does nothing.

#include <array>
#include <cstdint>

namespace plovar {

// Velocity component a node code prescribes in the element equations.
enum class FixedVelocity : std::uint8_t {
  kNone,         // nothing prescribed
  kRadialZero,   // radial velocity 0
  kRadialInput,  // radial velocity at the node's input value
  kAxialInput,   // axial velocity at the node's input value
};

struct NodeCode {
  std::int32_t code = 0;
  bool contact = false;   // contact node: has a contact record, may lie on a contact side
  bool framed = false;    // contact node with a local frame (normal and tangent)
  bool penalty = false;   // receives the normal contact penalty
  bool friction = false;  // receives the friction of the tool
  FixedVelocity fixes = FixedVelocity::kNone;
  bool radialSliding = false;    // slides at its radial speed (exit of the die)
  bool referenceCircle = false;  // defines the reference circle of the forming force
  bool frictionPower = false;    // a contact side with this code at both ends adds friction power
  bool dieMaterial = false;      // an element with such codes at all three corners is of the die
};

inline constexpr std::array<NodeCode, 14> kNodeCodes = {{
    {.code = 1, .contact = true},
    {.code = 2, .dieMaterial = true},
    {.code = 3, .dieMaterial = true},
    {.code = 5, .contact = true, .fixes = FixedVelocity::kRadialZero},
    {.code = 8, .contact = true, .fixes = FixedVelocity::kRadialInput},
    {.code = 9, .contact = true, .framed = true, .penalty = true, .friction = true},
    {.code = 10,
     .contact = true,
     .fixes = FixedVelocity::kAxialInput,
     .radialSliding = true,
     .referenceCircle = true},
    {.code = 11,
     .contact = true,
     .framed = true,
     .friction = true,
     .fixes = FixedVelocity::kRadialZero},
    {.code = 65, .contact = true},
    {.code = 69, .contact = true, .fixes = FixedVelocity::kRadialZero},
    {.code = 72, .contact = true, .fixes = FixedVelocity::kRadialInput},
    {.code = 73,
     .contact = true,
     .framed = true,
     .penalty = true,
     .friction = true,
     .frictionPower = true},
    {.code = 74,
     .contact = true,
     .fixes = FixedVelocity::kAxialInput,
     .radialSliding = true,
     .referenceCircle = true},
    {.code = 75,
     .contact = true,
     .framed = true,
     .friction = true,
     .fixes = FixedVelocity::kRadialZero},
}};

// The table entry of `code`; a code not in the table gets an entry with every property off.
constexpr NodeCode NodeCodeOf(std::int32_t code) {
  for (const NodeCode& c : kNodeCodes) {
    if (c.code == code) return c;
  }
  return NodeCode{.code = code};
}

}  // namespace plovar
