/*
 * Supplies the element routines with Gauss tables, corner values and point geometry; the tables
 * are spans into the model's arrays, so the model must outlive them.
 */
#include "kestriva/analysis/quad_element.h"

namespace kestriva {

QuadTables Tables(const Model& model) {
  return QuadTables{model.gwt, model.shapeN, model.dNdXi, model.dNdEta};
}

CornerValues CornerField(const Model& model, std::int32_t e, double Node::*field) {
  const Element& el = model.elem(e);
  CornerValues v{};
  for (std::int32_t k = 1; k <= kNen; ++k) {
    // Corners are numbered from 1, hence the one-based access into the array.
    common::At1(std::span<double>(v), k) = model.node(el.corner(k)).*field;
  }
  return v;
}

QuadPoint ShapeDerivatives(const QuadTables& tables, int g, const CornerValues& X,
                           const CornerValues& Y) {
  const progon::RuleTables rule{kNen, tables.gwt, tables.dNdXi, tables.dNdEta};
  return progon::EvaluatePoint<kNen>(rule, g, X, Y);
}

}  // namespace kestriva
