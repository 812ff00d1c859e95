#pragma once
// ELEMENT_DATA_INI: Gauss points and shape-function tables of the four-node quadrilateral.

#include "kestriva/model/model.h"

namespace kestriva {

// Single-precision 1/sqrt(3), the Gauss point coordinate.
inline constexpr double kGaussA = 0.5773502588272095;

// Creates gpt, gwt, shapeN, dNdXi, dNdEta for nen = ngp = 4 nodes and Gauss points (kNen, kNgp)
// and fills them with GaussIni.
void ELEMENT_DATA_INI(Model& model);

// Gauss points (+a,+a), (+a,-a), (-a,-a), (-a,+a) with weight 1; corners at (+1,+1), (+1,-1),
// (-1,-1), (-1,+1): N_k = (1 + xi_k xi)(1 + eta_k eta)/4 and its derivatives.
void GaussIni(Model& model);

}  // namespace kestriva
