#pragma once
// Prescribed displacements of an element's corners by their boundary codes.

#include <array>
#include <cstdint>
#include <span>

#include "kestriva/analysis/quad_element.h"

namespace kestriva {

// What ApplyBC needs of a corner node: its boundary code and its prescribed vertical
// displacement `uy`; a node sliding on the indenter surface (FaceHold), whose unknowns are in
// the frame of the surface normal, gets its normal displacement `un` instead (and its
// tangential one `ut` where friction holds it).
struct CornerBC {
  std::int32_t code = 0;
  double uy = 0.0;
  bool sliding = false;
  double un = 0.0;
  bool stuck = false;  // a sliding node held by friction: its tangential displacement ut too
  double ut = 0.0;
};

// One prescription: local degree of freedom (1-based: x_k = k, y_k = 4 + k) and its value.
struct Prescription {
  int dof = 0;
  double value = 0.0;
};

// The prescriptions of one corner: at most one for x and one for y.
struct CornerPrescriptionList {
  std::array<Prescription, 2> items{};
  int count = 0;
  // The prescriptions in the order they are imposed.
  std::span<const Prescription> list() const {
    return std::span<const Prescription>(items).first(static_cast<std::size_t>(count));
  }
};

// The prescriptions of corner k (1-based) by the rule of its code (boundary_codes.h), in the
// order they are imposed: x first, then y.
CornerPrescriptionList CornerPrescriptions(int k, const CornerBC& corner);

// Imposes the prescriptions of the four corners one after the other with FixDof.
void ApplyBC(const std::array<CornerBC, kNen>& corners, std::span<double> K, std::span<double> f);

}  // namespace kestriva
