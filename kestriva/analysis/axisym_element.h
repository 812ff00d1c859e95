#pragma once
// The four-node quadrilateral of a solid of revolution (x is the radius r, y the axial
// coordinate z): strains er = du/dr, ez = dv/dz, the hoop strain et = u/r and the engineering
// shear grz = du/dz + dv/dr, isotropic elasticity with bulk modulus K and shear modulus G.
// The volumetric strain of each Gauss point is replaced by the element's volume mean (the
// B-bar element), so that the element does not lock when the secant shear modulus of a plastic
// zone falls far below the elastic bulk modulus. The Gauss points lie inside the element, never
// on the axis, so u/r is always defined.

#include <array>
#include <span>

#include "kestriva/analysis/elem_strain.h"
#include "kestriva/analysis/quad_element.h"

namespace kestriva {

// Strain components of the axisymmetric element, in the order of the rows of B.
inline constexpr int kAxiStrains = 4;  // er, ez, et, grz

// The element at one Gauss point: the strain rows over the unknowns x1..x4, y1..y4, the
// volume measure |det J| gwt r (per radian of circumference), the plain area measure
// |det J| gwt and the shape functions.
struct AxiPoint {
  std::array<std::array<double, kElemDofs>, kAxiStrains> B{};
  double volume = 0.0;
  double area = 0.0;
  CornerValues N{};
};
using AxiPoints = std::array<AxiPoint, kNgp>;

// The B-bar rows of the element with corners at (X, Y) at its four Gauss points.
AxiPoints AxiElementPoints(const QuadTables& tables, const CornerValues& X,
                           const CornerValues& Y);

// Adds sum_g B_g^T D_g B_g volume_g to K (8 x 8, column by column), with
// D_g = [K + 4G/3, K - 2G/3, K - 2G/3, 0; ...; 0, 0, 0, G] and G_g = sum_k N_k(g) V_k / 3:
// V holds the secant modulus Es = sigI / epsI = 3 Gs of each corner node.
void AxiElemStiff(const AxiPoints& points, const CornerValues& V, double bulk,
                  std::span<double> K);

// Strains averaged over the Gauss points (0.25 each, as the in-plane element), the tensor
// shear strain grz / 2, the von Mises equivalent strain with the hoop strain and the area.
ElemStrainResult AxiElemStrain(const AxiPoints& points, const CornerValues& UX,
                               const CornerValues& UY);

// Bulk modulus E / (3 (1 - 2 nu)).
double BulkModulus(const Material& mat);

}  // namespace kestriva
