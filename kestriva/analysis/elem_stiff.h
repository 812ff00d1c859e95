#pragma once
// Stiffness of one quadrilateral with secant moduli at its corners.

#include <array>
#include <cstdint>
#include <span>

#include "kestriva/analysis/quad_element.h"
#include "kestriva/model/model.h"

namespace kestriva {

// Elastic constants of an element: Poisson's ratio, normal modulus and the divisor R of the
// secant modulus (R = 1 for material 1).
struct ElemLaw {
  double nu = 0.0;
  double E = 0.0;
  double R = 1.0;
};

// Exponent of the material-2 scaling, in single precision (0.7).
inline constexpr double kMat2Exponent = 0.699999988079071;

// Constants of an element of material mat: material 1 as it is; material 2 with
// R = (sig1 of material 2 / sig1 of material 1)^0.7, E = E of material 2 / R.
ElemLaw ElementLaw(std::int32_t mat, const std::array<Material, 2>& mats);

// Adds K(i,j) += (D1 Nx_i Nx_j + G Ny_i Ny_j) w, K(i,4+j) += (D2 Nx_i Ny_j + G Ny_i Nx_j) w,
// K(4+i,j) += (D2 Ny_i Nx_j + G Nx_i Ny_j) w, K(4+i,4+j) += (D1 Ny_i Ny_j + G Nx_i Nx_j) w over the
// 2 x 2 Gauss points, with P = E (1-2nu), D1 = (1-nu) P/(1+nu), D2 = nu P/(1+nu),
// G = Vg/(2(1+nu)), Vg = sum V_k N_k / R and w = det J * gwt (det J with its sign).
// V holds the secant modulus `Es` of each corner node.
void ElemStiff(const QuadTables& tables, const CornerValues& X, const CornerValues& Y,
               const CornerValues& V, const ElemLaw& law, std::span<double> K);

}  // namespace kestriva
