/*
 * Gathers the contact nodes, integrates their stresses and strains over rings by the trapezoidal
 * rule, then hands the sums to the formulation's kernel for the load.
 */
#include "kestriva/analysis/contact_force.h"

#include <cmath>

#include "kestriva/analysis/formulation_kernel.h"
#include "kestriva/model/boundary_codes.h"

namespace kestriva {

void ContactForce(Model& model) {
  model.contactList.clear();
  for (const Node& n : model.nodes) {
    if (BoundaryRuleOf(n.code).underIndenter) {
      model.contactList.push_back(ContactNode{n.x, n.sigY, n.sigI, n.epsI});
    }
  }
  double A = 0.0;
  double Sy = 0.0;
  double Si = 0.0;
  double Ei = 0.0;
  const auto& list = model.contactList;
  // Writing j + 1 avoids unsigned wraparound on an empty list; fewer than two nodes leave all sums
  // zero.
  for (std::size_t j = 0; j + 1 < list.size(); ++j) {
    const ContactNode& a = list[j];
    const ContactNode& b = list[j + 1];
    const double dx = std::abs(b.x - a.x);
    const double r = (b.x + a.x) * 0.5;
    // Radii 1 and 3 give 2 pi * 2 * 2 = 8 pi, the exact annulus area.
    const double dA = model.pi * 2.0 * r * dx;
    Sy += dA * (b.sigY + a.sigY) * 0.5;
    Si += dA * (b.sigI + a.sigI) * 0.5;
    Ei += dA * (b.epsI + a.epsI) * 0.5;
    A += dA;
  }
  // Keeps the divisions below defined when there is no ring.
  if (A <= kAreaFloor) A = kAreaFloor;
  model.SiMean = Si / A;
  model.EiMean = Ei / A;
  KernelOf(model.formulation).ContactLoad(model, RingSums{A, Sy});
}

}  // namespace kestriva
