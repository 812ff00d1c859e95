#pragma once
// The six-node flow element of the velocity / mean-stress formulation: its unknowns, the node
// values it gathers, its area and strain rates, its flow matrix with the prescribed velocities,
// the element routine handed to the frontal solver, and the mesh checks the element relies on.

#include <array>
#include <cstdint>
#include <span>

#include "common/one_based.h"

namespace plovar {

struct SolverState;
struct TriTable;

// ---------------------------------------------------------------------------------------------
// Unknowns of one flow element in the order the frontal solver hands them to the element
// routine: radial velocities of slots 1..6, axial velocities of slots 1..6, mean stresses of
// corner slots 1..3 (positions 1..15, 1-based).

inline constexpr std::int32_t kSlots = 6;        // velocity nodes per element
inline constexpr std::int32_t kCornerSlots = 3;  // mean-stress nodes per element
inline constexpr std::int32_t kElemUnknowns = 2 * kSlots + kCornerSlots;  // ncn = 15

// One value per element slot, slot i at [i - 1].
using SlotValues = std::array<double, kSlots>;

// Element unknown positions of slot i (1-based).
constexpr std::int32_t PosU(std::int32_t i) { return i; }
constexpr std::int32_t PosV(std::int32_t i) { return kSlots + i; }
constexpr std::int32_t PosP(std::int32_t i) { return 2 * kSlots + i; }

// ---------------------------------------------------------------------------------------------
// Node values of one element, gathered slot by slot through the connectivity.

using SlotNodes = std::array<std::int32_t, kSlots>;

// Node numbers of the six slots of element e (absolute values of the connectivity entries).
SlotNodes ElemNodes(const SolverState& s, std::int32_t e);

// values[i - 1] = a(nodes[i - 1]).
template <class T>
std::array<T, kSlots> Gather(const common::Array1<T>& a, const SlotNodes& nodes) {
  std::array<T, kSlots> out{};
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = a(nodes[i]);
  return out;
}

// values[i - 1] = a(c, nodes[i - 1]).
SlotValues Gather(const common::Array2<double, 2>& a, std::int32_t c, const SlotNodes& nodes);

// ---------------------------------------------------------------------------------------------
// Area of a six-node element from the seven-point rule.

// A = sum over the points q of wt(q) * det J(q) of the isoparametric map; signed (negative for
// a clockwise element), no radius factor.
double ElemArea(const TriTable& tri, const SlotValues& x, const SlotValues& y);

// ---------------------------------------------------------------------------------------------
// Constant strain rates of the corner triangle of an axisymmetric six-node element.

// Strain rates of one element: effective rate and components radial, axial, shear (sum of
// both cross derivatives), hoop.
struct ElemRateValues {
  double eff = 0.0;
  double r11 = 0.0;
  double r22 = 0.0;
  double r12 = 0.0;
  double r33 = 0.0;
};

// r11 = du/dr, r22 = dv/dz, r12 = du/dz + dv/dr of the linear field through the three corners;
// r33 = (sum of u over the six nodes)/(sum of r over the six nodes);
// eff = sqrt(2/3 [(r11-r22)^2 + (r22-r33)^2 + (r33-r11)^2] + 4 r12^2).
ElemRateValues ElemRates(const SlotValues& x, const SlotValues& y, const SlotValues& u,
                         const SlotValues& v);

// ---------------------------------------------------------------------------------------------
// Flow matrix of the axisymmetric six-node velocity / three-node mean-stress triangle.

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

// ---------------------------------------------------------------------------------------------
// Prescribed velocity components, imposed on the element equations by the node codes.

// The velocity component a node code prescribes: component 0 (none), 1 (radial) or 2 (axial),
// and its value given the node's input velocity (v1, v2).
struct PrescribedComponent {
  std::int32_t component = 0;
  double value = 0.0;
};

// The component the code fixes by the node code table (node_codes.h), with its value.
PrescribedComponent PrescribedByCode(std::int32_t kode, double v1, double v2);

// Imposes the prescribed components of the six slots, in slot order, on the element matrix
// and right-hand side through FixDof.
void FixVelocity(const std::array<std::int32_t, kSlots>& kode, const SlotValues& v1,
                 const SlotValues& v2, std::span<double> est, std::span<double> r,
                 std::int32_t ncn);

// The same for element e of the state, with the node codes and input velocities of its nodes.
void FixVelocity(const SolverState& s, std::int32_t e, std::span<double> est, std::span<double> r,
                 std::int32_t ncn);

// ---------------------------------------------------------------------------------------------
// Element routine of the flow problem handed to the frontal solver.

// Element matrix and right-hand side of element e: the flow matrix (velocity-pressure
// formulation), the normal contact penalty, the contact friction and, last, the prescribed
// velocities. est (ncn x ncn) and r are cleared first.
void ElemMatrixVP(const SolverState& s, std::int32_t e, std::span<double> est, std::span<double> r,
                  std::int32_t ncn);

// ---------------------------------------------------------------------------------------------
// Input checks of the mesh that the flow solution relies on.

// Stops with a message naming the element (by its corner nodes) or the node when:
// a connectivity entry lies outside 1..nnod, a corner slot holds a node above ncorn (no
// mean-stress unknown), the element map has det J <= 0 at one of the seven points or its
// corner triangle has no positive area (clockwise or degenerate element), the radius is not
// positive at one of the seven points, a node belongs to no element, or a corner node
// 1..ncorn is a corner of no element (its mean stress would have no equation).
void CheckFlowMesh(const SolverState& s);

}  // namespace plovar
