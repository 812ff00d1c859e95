#pragma once
// The element routine of the frontal solve and the views of the model it is built from.

#include <cstdint>
#include <span>

#include "kestriva/analysis/quad_element.h"
#include "kestriva/model/model.h"

namespace kestriva {

// The element tables of ELEMENT_DATA_INI as the element routines read them.
QuadTables Tables(const Model& model);

// Field of the four corner nodes of element e, corner1 .. corner4.
CornerValues CornerField(const Model& model, std::int32_t e, double Node::*field);

// K and f of element e: cleared, ElemStiff with the corners' secant moduli, then ApplyBC by the
// corners' boundary codes. K is 8 x 8 column by column, f has 8 entries.
void ElemMatrix(const Model& model, std::int32_t e, std::span<double> K, std::span<double> f);

// One frontal solve of the current problem with ElemMatrix as element routine; the solution is
// left in vpValueSlv.
void SolveFrontal(Model& model);

}  // namespace kestriva
