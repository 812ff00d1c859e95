#pragma once
// Prescribed displacements of an element's corners by their boundary codes.

#include <array>
#include <cstdint>
#include <span>

#include "kestriva/analysis/quad_element.h"

namespace kestriva {

// What ApplyBC needs of a corner node: its boundary code and its prescribed vertical
// displacement `uy`.
struct CornerBC {
  std::int32_t code = 0;
  double uy = 0.0;
};

// One prescription: local degree of freedom (1-based: x_k = k, y_k = 4 + k) and its value.
struct Prescription {
  int dof = 0;
  double value = 0.0;
};

// The prescriptions of corner k (1-based) by the rule of its code (boundary_codes.h), in the
// order they are imposed: x first, then y.
// Returns the number of prescriptions written to out.
int CornerPrescriptions(int k, const CornerBC& corner, std::array<Prescription, 2>& out);

// Imposes the prescriptions of the four corners one after the other with FixDof.
void ApplyBC(const std::array<CornerBC, kNen>& corners, std::span<double> K,
             std::span<double> f);

}  // namespace kestriva
