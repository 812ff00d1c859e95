#pragma once
// Integration tables of the six-node triangle: a seven-point rule over the triangle and a
// three-point Gauss rule along each edge, with the shape functions and their derivatives.

#include "plovar/frame/solver_state.h"
#include "progon/element_geometry.h"

namespace plovar {

// Fills tri and edge(1..3). The rule constants are single-precision values widened to double;
// the functions are evaluated in double at those coordinates.
void ElemTablesIni(TriTable& tri, Fixed1<EdgeTable, 3>& edge);

// The seven-point rule of tri as the element geometry reads it (weights and reference
// derivatives; the spans point into tri).
inline progon::RuleTables TriRule(const TriTable& tri) {
  return {tri.nn, tri.wt.span(), tri.dnx.span(), tri.dny.span()};
}

}  // namespace plovar
