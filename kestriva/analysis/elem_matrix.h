#pragma once
// The element routine of the frontal solve, and the frontal solve that uses it.

#include <cstdint>
#include <span>

#include "kestriva/analysis/quad_element.h"
#include "kestriva/model/model.h"

namespace kestriva {

// K and f of element e: cleared, the stiffness of the run's formulation kernel with the corners'
// secant moduli, turned to the surface frame at the corners that slide on the indenter
// (face_frame.h) (with the friction force of a slipping one in f), then ApplyBC by the corners'
// boundary codes. K is 8 x 8 column by column, f has 8 entries.
void ElemMatrix(const Model& model, std::int32_t e, std::span<double> K, std::span<double> f);

// One solve of the current problem with ElemMatrix as element routine, by progon or by the run's
// sparse back end (model.sparse); the solution is left in vpValueSlv, in x and y also for the
// sliding nodes.
void SolveFrontal(Model& model);

}  // namespace kestriva
