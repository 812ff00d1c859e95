#pragma once
// The four-node quadrilateral as the element routines see it: corner values in, the element's
// geometry at one Gauss point out.

#include <array>
#include <cstdint>
#include <span>

#include "common/one_based.h"
#include "kestriva/model/model.h"
#include "progon/element_geometry.h"

namespace kestriva {

// Unknowns of an element: x1..x4, y1..y4.
inline constexpr std::int32_t kElemDofs = 2 * kNen;

// One value per corner, corner1 .. corner4.
using CornerValues = std::array<double, kNen>;
// Element matrix of order 8, column by column: entry (i, j) (1-based) is entry (i, j) of a
// common::MatrixView of kElemDofs rows.
using ElemMat = std::array<double, kElemDofs * kElemDofs>;
using ElemVec = std::array<double, kElemDofs>;

// Gauss-point tables of the element (ELEMENT_DATA_INI): shape function k at Gauss point g (both
// 1-based) is entry (k, g) of a common::MatrixView of kNen rows, the weight of g is entry g.
struct QuadTables {
  std::span<const double> gwt;
  std::span<const double> shapeN;
  std::span<const double> dNdXi;
  std::span<const double> dNdEta;
};

// The element at one Gauss point: det J (with its sign: negative for the corner order of the
// grid, whose local corners run the other way), det J * gwt, and the global derivatives
// Nx_k = dNdx[k-1], Ny_k = dNdy[k-1] of the four shape functions.
using QuadPoint = progon::PointGeometry<kNen>;

// Nx_k = Jinv11*dN_k/dxi + Jinv12*dN_k/deta, Ny_k = Jinv21*dN_k/dxi + Jinv22*dN_k/deta.
QuadPoint ShapeDerivatives(const QuadTables& tables, int g, const CornerValues& X,
                           const CornerValues& Y);

// The element tables of ELEMENT_DATA_INI as the element routines read them.
QuadTables Tables(const Model& model);

// Field of the four corner nodes of element e, corner1 .. corner4.
CornerValues CornerField(const Model& model, std::int32_t e, double Node::*field);

// Value of shape function k at Gauss point g (both 1-based).
inline double ShapeValue(const QuadTables& tables, int k, int g) {
  return common::MatrixView<const double>(tables.shapeN, kNen)(k, g);
}

}  // namespace kestriva
