/*
 * Overwrites fric, pen, xn and xt in the records of the contact nodes; nrm and tng are read here,
 * so they must be filled beforehand.
 */
#include "plovar/frame/contact_override.h"

namespace plovar {

void ContactOverride(SolverState& s) {
  for (std::int32_t i = 1; i <= s.nnod; ++i) {
    const std::int32_t k = s.icnod(i);
    if (k < 1) continue;
    const double x = double(float(s.coord(1, i)));
    const double y = double(float(s.coord(2, i)));
    ContactNode& c = s.cnod(k);
    c.node = i;
    c.fric = double(0.2f);
    c.xn = x * c.nrm(1) + y * c.nrm(2);
    c.xt = x * c.tng(1) + y * c.tng(2);
    c.pen = 4000.0;
  }
}

}  // namespace plovar
