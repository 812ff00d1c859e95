#pragma once
// Area of a six-node element from the seven-point rule.

#include "plovar/analysis/element_unknowns.h"

namespace plovar {

struct TriTable;

// A = sum over the points q of wt(q) * det J(q) of the isoparametric map; signed (negative for
// a clockwise element), no radius factor.
double ElemArea(const TriTable& tri, const SlotValues& x, const SlotValues& y);

}  // namespace plovar
