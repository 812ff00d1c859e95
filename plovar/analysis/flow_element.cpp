/*
 * Builds the equations of one six-node element for the frontal solver and checks the mesh they
 * depend on. ElemMatrixVP is the entry per element: it clears the buffers, then adds flow, contact
 * and prescribed-velocity terms into the same est and r. The overloads taking a SolverState gather
 * node values through ElemNodes and Gather and pass them to overloads that work on plain slot
 * arrays. CheckFlowMesh has to pass before assembly, because the integration divides by the radius
 * and the node numbers are used as indices unchecked.
 */
#include "plovar/analysis/flow_element.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/fatal.h"
#include "plovar/analysis/contact_terms.h"
#include "plovar/state/elem_tables.h"
#include "plovar/state/flow_measures.h"
#include "plovar/state/node_codes.h"
#include "plovar/state/solver_state.h"
#include "progon/element_geometry.h"
#include "progon/fix_dof.h"

namespace plovar {

SlotNodes ElemNodes(const SolverState& s, std::int32_t e) {
  SlotNodes nodes{};
  // The sign of a connectivity entry is not part of the node number, so it is dropped before
  // indexing.
  for (std::int32_t i = 1; i <= kSlots; ++i) nodes[i - 1] = std::abs(s.elnod(i, e));
  return nodes;
}

SlotValues Gather(const Array2<double, 2>& a, std::int32_t c, const SlotNodes& nodes) {
  SlotValues out{};
  // c is the 1-based component: 1 is radial and 2 axial for coordinates and velocities alike.
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = a(c, nodes[i]);
  return out;
}

double ElemArea(const TriTable& tri, const SlotValues& x, const SlotValues& y) {
  double A = 0.0;
  const progon::RuleTables rule = TriRule(tri);
  for (std::int32_t q = 1; q <= tri.nq; ++q) {
    // weightDetJ already contains the quadrature weight, so a plain sum gives the area.
    A += progon::EvaluatePoint<kSlots>(rule, q, x, y).weightDetJ;
  }
  return A;
}

ElemRateValues ElemRates(const SlotValues& x, const SlotValues& y, const SlotValues& u,
                         const SlotValues& v) {
  const double b1 = y[1] - y[2];
  const double b2 = y[2] - y[0];
  const double b3 = y[0] - y[1];
  const double d1 = x[2] - x[1];
  const double d2 = x[0] - x[2];
  const double d3 = x[1] - x[0];
  // Twice the signed area of the corner triangle. Reversing the corner order flips D and the b and
  // d terms together, so the rates keep their sign; only D = 0 has no result.
  const double D = x[0] * b1 + x[1] * b2 + x[2] * b3;
  ElemRateValues out;
  out.r11 = (b1 * u[0] + b2 * u[1] + b3 * u[2]) / D;
  out.r22 = (d1 * v[0] + d2 * v[1] + d3 * v[2]) / D;
  out.r12 = (b1 * v[0] + b2 * v[1] + b3 * v[2] + d1 * u[0] + d2 * u[1] + d3 * u[2]) / D;
  double su = 0.0;
  double sx = 0.0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    su += u[i];
    sx += x[i];
  }
  // A ratio of sums stays finite when some nodes lie on the axis, where u/r of a single node would
  // be 0/0. A field u = 0.1 r gives exactly the rate 0.1.
  out.r33 = su / sx;
  out.eff = EffectiveMeasure(out.r11, out.r22, out.r12, out.r33);
  return out;
}

void ElemFlowMatrix(const TriTable& tri, const SlotValues& r, const SlotValues& z,
                    const SlotValues& mu, std::span<double> est, std::int32_t ncn) {
  // Terms are added to what est already holds, so the caller clears it first; ncn must be at least
  // 15 to hold the mean-stress positions.
  const common::MatrixView<double> K(est, ncn);
  const progon::RuleTables rule = TriRule(tri);
  for (std::int32_t k = 1; k <= tri.nq; ++k) {
    const progon::PointGeometry<kSlots> g = progon::EvaluatePoint<kSlots>(rule, k, r, z);
    const SlotValues& Nr = g.dNdx;
    const SlotValues& Nz = g.dNdy;
    SlotValues N{};
    double muq = 0.0;
    double R = 0.0;
    for (std::int32_t i = 1; i <= kSlots; ++i) {
      N[i - 1] = tri.shp(i, k);
      // Viscosity and radius are interpolated from the nodes to the integration point with the
      // same quadratic shape functions as the velocities.
      muq += N[i - 1] * mu[i - 1];
      R += N[i - 1] * r[i - 1];
    }
    const double W = g.weightDetJ;
    const double muW = muq * W;
    for (std::int32_t i = 1; i <= kSlots; ++i) {
      const double Nri = Nr[i - 1];
      const double Nzi = Nz[i - 1];
      const double Ni = N[i - 1];
      for (std::int32_t j = 1; j <= kSlots; ++j) {
        const double Nrj = Nr[j - 1];
        const double Nzj = Nz[j - 1];
        const double Nj = N[j - 1];
        // The last term is the hoop part: the factor R of the axisymmetric volume cancels one
        // power of 1/R^2, leaving 1/R. R must therefore be nonzero at each point, which
        // CheckFlowMesh ensures by requiring R > 0.
        K(PosU(i), PosU(j)) += muW * (R * (2.0 * Nri * Nrj + Nzi * Nzj) + 2.0 * Ni * Nj / R);
        K(PosU(i), PosV(j)) += muW * R * Nzi * Nrj;
        // Transpose of the block above: swapping i and j turns one expression into the other,
        // which keeps the matrix symmetric.
        K(PosV(i), PosU(j)) += muW * R * Nri * Nzj;
        K(PosV(i), PosV(j)) += muW * R * (Nri * Nrj + 2.0 * Nzi * Nzj);
        // Mean stress lives on the corners only, so j stops at 3 here while i still covers all six
        // slots. tri.lin supplies its shape functions, and viscosity does not enter the coupling.
        if (j <= kCornerSlots) {
          const double WM = W * tri.lin(j, k);
          K(PosU(i), PosP(j)) += WM * (R * Nri + Ni);
          K(PosV(i), PosP(j)) += WM * R * Nzi;
        }
        // The transposed coupling, now with i limited to corners. Changing one half without the
        // other breaks the symmetry.
        if (i <= kCornerSlots) {
          const double WM = W * tri.lin(i, k);
          K(PosP(i), PosU(j)) += WM * (R * Nrj + Nj);
          K(PosP(i), PosV(j)) += WM * R * Nzj;
        }
      }
    }
  }
}

void ElemFlowMatrix(const SolverState& s, std::int32_t e, std::span<double> est,
                    std::span<double> /*r*/, std::int32_t ncn) {
  const SlotNodes nodes = ElemNodes(s, e);
  // The right-hand side parameter is unnamed because the flow term contributes nothing to it.
  ElemFlowMatrix(s.tri, Gather(s.coord, 1, nodes), Gather(s.coord, 2, nodes), Gather(s.visc, nodes),
                 est, ncn);
}

PrescribedComponent PrescribedByCode(std::int32_t kode, double v1, double v2) {
  switch (NodeCodeOf(kode).fixes) {
    case FixedVelocity::kRadialZero:
      return {1, 0.0};
    case FixedVelocity::kRadialInput:
      return {1, v1};
    case FixedVelocity::kAxialInput:
      return {2, v2};
    // No prescribed component: the default result has component 0, and FixVelocity leaves that
    // slot's equations alone.
    case FixedVelocity::kNone:
      break;
  }
  return {};
}

void FixVelocity(const std::array<std::int32_t, kSlots>& kode, const SlotValues& v1,
                 const SlotValues& v2, std::span<double> est, std::span<double> r,
                 std::int32_t ncn) {
  for (std::int32_t i = 1; i <= kSlots; ++i) {
    const PrescribedComponent fix = PrescribedByCode(kode[i - 1], v1[i - 1], v2[i - 1]);
    if (fix.component == 0) continue;
    // Slot 3 maps to unknown 3 for a radial value and to unknown 9 for an axial one.
    const std::int32_t m = fix.component == 1 ? PosU(i) : PosV(i);
    progon::FixDof(m, fix.value, ncn, est, r);
  }
}

void FixVelocity(const SolverState& s, std::int32_t e, std::span<double> est, std::span<double> r,
                 std::int32_t ncn) {
  const SlotNodes nodes = ElemNodes(s, e);
  FixVelocity(Gather(s.kode, nodes), Gather(s.vel, 1, nodes), Gather(s.vel, 2, nodes), est, r, ncn);
}

void ElemMatrixVP(const SolverState& s, std::int32_t e, std::span<double> est, std::span<double> r,
                  std::int32_t ncn) {
  std::fill(est.begin(), est.end(), 0.0);
  std::fill(r.begin(), r.end(), 0.0);
  // For other kform values the flow matrix is left out, while contact and prescribed velocities
  // are still applied.
  if (s.kform == 1) ElemFlowMatrix(s, e, est, r, ncn);
  ContactPenalty(s, e, est, r, ncn);
  ContactFriction(s, e, est, r, ncn);
  // Must stay last, so that the equations FixDof works on already contain the flow and contact
  // terms.
  FixVelocity(s, e, est, r, ncn);
}

namespace {

// The element by its corner nodes: the element numbers of a call follow the frontal order,
// not the order of the file.
std::string ElementName(const SolverState& s, std::int32_t e) {
  const SlotNodes n = ElemNodes(s, e);
  return "solver.tmp: element with corner nodes " + std::to_string(n[0]) + " " +
         std::to_string(n[1]) + " " + std::to_string(n[2]);
}

void CheckNodeNumbers(const SolverState& s, std::int32_t e) {
  const SlotNodes nodes = ElemNodes(s, e);
  for (std::int32_t i = 1; i <= kSlots; ++i) {
    const std::int32_t n = nodes[i - 1];
    // Tested before the corner rule, whose message is meant for numbers that are at least valid
    // nodes.
    if (n < 1 || n > s.nnod) {
      common::fatalStop("solver.tmp: an element has node number " + std::to_string(n) +
                        " outside 1.." + std::to_string(s.nnod));
    }
    if (i <= kCornerSlots && n > s.ncorn) {
      common::fatalStop(ElementName(s, e) + ": corner node " + std::to_string(n) +
                        " is numbered above ncorn = " + std::to_string(s.ncorn));
    }
  }
}

// Requires node numbers already checked, since the coordinates are gathered by them. The corner
// test is a cross product: (1,0), (2,0), (1,1) gives 1, and swapping the last two corners gives
// -1.
void CheckOrientation(const SolverState& s, std::int32_t e) {
  const SlotNodes nodes = ElemNodes(s, e);
  const SlotValues x = Gather(s.coord, 1, nodes);
  const SlotValues y = Gather(s.coord, 2, nodes);
  // The strain rates use the corner triangle, the flow matrix the six-node map: both must keep
  // the counter-clockwise orientation.
  bool positive = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]) > 0.0;
  bool offAxis = true;
  const progon::RuleTables rule = TriRule(s.tri);
  for (std::int32_t q = 1; q <= s.tri.nq; ++q) {
    // A single point with det J <= 0 rejects the element, even if its total area is positive.
    positive = positive && progon::EvaluatePoint<kSlots>(rule, q, x, y).detJ > 0.0;
    double R = 0.0;
    for (std::int32_t i = 1; i <= kSlots; ++i) R += s.tri.shp(i, q) * x[i - 1];
    // This is the same interpolated radius that ElemFlowMatrix divides by. Nodes on the axis are
    // allowed as long as R is positive at the integration points.
    offAxis = offAxis && R > 0.0;
  }
  if (!positive) {
    common::fatalStop(ElementName(s, e) +
                      " is clockwise or degenerate (det J <= 0): number its corners "
                      "counter-clockwise in the (r, z) plane");
  }
  if (!offAxis) {
    common::fatalStop(ElementName(s, e) +
                      " reaches the axis or negative radii inside (radius <= 0 at an "
                      "integration point)");
  }
}

}  // namespace

void CheckFlowMesh(const SolverState& s) {
  // One flag per node, node n at [n - 1]; a non-positive nnod gives empty vectors instead of a
  // huge size.
  std::vector<char> used(s.nnod > 0 ? std::size_t(s.nnod) : 0, 0);
  std::vector<char> corner(used.size(), 0);
  for (std::int32_t e = 1; e <= s.nel; ++e) {
    // Comes first because the orientation check and the flags below index arrays with these node
    // numbers.
    CheckNodeNumbers(s, e);
    CheckOrientation(s, e);
    const SlotNodes nodes = ElemNodes(s, e);
    for (std::int32_t i = 1; i <= kSlots; ++i) {
      used[std::size_t(nodes[i - 1] - 1)] = 1;
      if (i <= kCornerSlots) corner[std::size_t(nodes[i - 1] - 1)] = 1;
    }
  }
  for (std::int32_t n = 1; n <= s.nnod; ++n) {
    if (!used[std::size_t(n - 1)]) {
      common::fatalStop("solver.tmp: node " + std::to_string(n) + " belongs to no element");
    }
    // Catches a node numbered within 1..ncorn but used only as a midside: with ncorn = 5, node 4
    // must be a corner somewhere.
    if (n <= s.ncorn && !corner[std::size_t(n - 1)]) {
      common::fatalStop("solver.tmp: node " + std::to_string(n) +
                        " is numbered as a corner node but is a corner of no element");
    }
  }
}

}  // namespace plovar
