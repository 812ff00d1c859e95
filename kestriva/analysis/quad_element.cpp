#include "kestriva/analysis/quad_element.h"

#include "progon/element_geometry.h"

namespace kestriva {

GaussDerivatives ShapeDerivatives(const QuadTables& tables, int g, const CornerValues& X,
                                  const CornerValues& Y) {
  const progon::RuleTables rule{kCorners, tables.gwt, tables.dNdXi, tables.dNdEta};
  const progon::PointGeometry<kCorners> p = progon::EvaluatePoint<kCorners>(rule, g, X, Y);
  GaussDerivatives d;
  d.Nx = p.dNdx;
  d.Ny = p.dNdy;
  d.detJ = p.detJ;
  return d;
}

}  // namespace kestriva
