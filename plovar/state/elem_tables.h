#pragma once
// Integration tables of the six-node triangle: a seven-point rule over the triangle and a
// three-point Gauss rule along each edge, with the shape functions and their derivatives.

#include <cstdint>

#include "common/one_based.h"
#include "progon/element_geometry.h"

namespace plovar {

using common::Fixed1;
using common::Fixed2;

// Seven-point table of the six-node triangle. Local coordinates xi = L1, eta = L2.
// Node order of a slot: 1..3 corners, 4 mid-side of corners 3-1, 5 of 1-2, 6 of 2-3.
struct TriTable {
  std::int32_t nn = 6;       // nodes per element
  std::int32_t nc = 3;       // corner nodes per element
  std::int32_t nq = 7;       // integration points
  Fixed1<double, 7> wt;      // wt(p): weight of point p (sum 0.5, the reference area)
  Fixed2<double, 6, 7> shp;  // shp(i, p): N_i at point p
  Fixed2<double, 6, 7> dnx;  // dnx(i, p): dN_i/dxi at point p
  Fixed2<double, 6, 7> dny;  // dny(i, p): dN_i/deta at point p
  Fixed2<double, 3, 7> lin;  // lin(k, p): linear (mean-stress) function M_k at point p
};

// Three-point Gauss table of one edge; edge k lies opposite corner k.
struct EdgeTable {
  std::int32_t nq = 3;         // integration points on the edge
  Fixed1<std::int8_t, 3> nod;  // slots first corner, mid-side, second corner:
                               // edge 1 = (2, 6, 3), edge 2 = (3, 4, 1), edge 3 = (1, 5, 2)
  Fixed1<double, 3> wt;        // wt(p): 5/9, 8/9, 5/9 (sum 2)
  Fixed2<double, 6, 3> dnx;    // dnx(i, p): dN_i/dxi of the triangle at edge point p
  Fixed2<double, 6, 3> dny;    // dny(i, p): dN_i/deta of the triangle at edge point p
  // The side's own quadratic functions of its three nodes j (in the order of nod) at edge
  // point p, over the edge parameter t (1 at the first corner, 0 at the second):
  // t(2t-1), 4t(1-t), (1-t)(1-2t), and their derivatives d/dt. A side integral is
  // sum_p wt(p)/2 * f(p) * |dX/dt(p)|.
  Fixed2<double, 3, 3> sideN;   // sideN(j, p)
  Fixed2<double, 3, 3> sideDt;  // sideDt(j, p)
};

// Fills tri and edge(1..3). The rule constants are single-precision values widened to double;
// the functions are evaluated in double at those coordinates.
void ElemTablesIni(TriTable& tri, Fixed1<EdgeTable, 3>& edge);

// The seven-point rule of tri as the element geometry reads it (weights and reference
// derivatives; the spans point into tri).
inline progon::RuleTables TriRule(const TriTable& tri) {
  return {tri.nn, tri.wt.span(), tri.dnx.span(), tri.dny.span()};
}

}  // namespace plovar
