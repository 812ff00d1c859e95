#pragma once
// Linear interpolation of the nodal flow values at a point of an element.

#include <cstdint>
#include <span>

#include "plovar/analysis/find_element.h"

namespace plovar {

// Read-only view of the nodal values that the strain trace and the thermal line carry along:
// vel is (2, nnod) component-fastest, the others have one entry per node (1-based nodes).
struct NodeFields {
  std::span<const double> vel;
  std::span<const double> eri;
  std::span<const double> er11;
  std::span<const double> er22;
  std::span<const double> er12;
  std::span<const double> er33;
  std::span<const double> sigi;
};

// The nodal values of the call state.
NodeFields FieldsOf(const SolverState& s);

// Values at a point, in the order of InterpPoint's results.
struct PointValues {
  double u1 = 0.0;   // radial velocity
  double u2 = 0.0;   // axial velocity
  double eri = 0.0;  // effective strain rate
  double r11 = 0.0;  // strain-rate components: radial, axial, shear, circumferential
  double r22 = 0.0;
  double r12 = 0.0;
  double r33 = 0.0;
  double sigi = 0.0;  // flow stress
};

// Interpolates with the area coordinates of the corner triangle of element e (mid-side nodes
// take no part): f = L1 f(N1) + L2 f(N2) + L3 f(N3). A point outside the triangle gets
// extrapolated values. e must be an element of the mesh.
PointValues InterpPoint(const MeshView& mesh, const NodeFields& fields, std::int32_t e, double px,
                        double py);

}  // namespace plovar
