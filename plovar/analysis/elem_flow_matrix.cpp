/*
 * Integrates the viscous and incompressibility terms of one element and adds them to its matrix.
 * At each rule point the geometry gives the shape derivatives, the node values give viscosity and
 * radius, and a double loop over slots fills the blocks. The element overload supplies the node
 * data and leaves the right-hand side alone.
 */
#include "plovar/analysis/elem_flow_matrix.h"

#include "plovar/analysis/elem_gather.h"
#include "plovar/frame/elem_tables.h"
#include "plovar/frame/solver_state.h"
#include "progon/element_geometry.h"

namespace plovar {

void ElemFlowMatrix(const TriTable& tri, const SlotValues& r, const SlotValues& z,
                    const SlotValues& mu, std::span<double> est, std::int32_t ncn) {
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
      muq += N[i - 1] * mu[i - 1];
      // R is the radius at the rule point, not at a node. It must not be 0 there, because the hoop
      // term below divides by it.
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
        K(PosU(i), PosU(j)) += muW * (R * (2.0 * Nri * Nrj + Nzi * Nzj) + 2.0 * Ni * Nj / R);
        K(PosU(i), PosV(j)) += muW * R * Nzi * Nrj;
        K(PosV(i), PosU(j)) += muW * R * Nri * Nzj;
        K(PosV(i), PosV(j)) += muW * R * (Nri * Nrj + 2.0 * Nzi * Nzj);
        if (j <= kCornerSlots) {
          const double WM = W * tri.lin(j, k);
          // This is R times the divergence, du/dr + u/r for the radial part, so the division by R
          // cancels.
          K(PosU(i), PosP(j)) += WM * (R * Nri + Ni);
          K(PosV(i), PosP(j)) += WM * R * Nzi;
        }
        // Mirrors the block above with i and j exchanged; changing only one of them would break
        // the matrix's symmetry.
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
  ElemFlowMatrix(s.tri, Gather(s.coord, 1, nodes), Gather(s.coord, 2, nodes), Gather(s.visc, nodes),
                 est, ncn);
}

}  // namespace plovar
