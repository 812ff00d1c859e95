#include "kestriva/analysis/quad_element.h"

namespace kestriva {

QuadPoint ShapeDerivatives(const QuadTables& tables, int g, const CornerValues& X,
                           const CornerValues& Y) {
  const progon::RuleTables rule{kNen, tables.gwt, tables.dNdXi, tables.dNdEta};
  return progon::EvaluatePoint<kNen>(rule, g, X, Y);
}

}  // namespace kestriva
