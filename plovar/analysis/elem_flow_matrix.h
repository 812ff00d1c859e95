#pragma once
// Flow matrix of the axisymmetric six-node velocity / three-node mean-stress triangle.

#include <cstdint>
#include <span>

#include "plovar/analysis/element_unknowns.h"

namespace plovar {

struct SolverState;
struct TriTable;

// Adds to est (order ncn, unknowns u1..u6, v1..v6, p1..p3) the seven-point integral of
//   viscous dissipation  mu R [2 ur_i ur_j + uz_i uz_j + 2 N_i N_j / R^2] and its v / mixed
//   terms, and the incompressibility coupling M_j (R Nr_i + N_i), M_j R Nz_i (both symmetric
//   halves), with R the radius and W = det J * w at each point. det J keeps its sign.
// The mean-stress block stays zero; nothing goes to the right-hand side.
void ElemFlowMatrix(const TriTable& tri, const SlotValues& r, const SlotValues& z,
                    const SlotValues& mu, std::span<double> est, std::int32_t ncn);

// The same for element e of the state, with the coordinates and viscosities of its nodes.
void ElemFlowMatrix(const SolverState& s, std::int32_t e, std::span<double> est,
                    std::span<double> r, std::int32_t ncn);

}  // namespace plovar
