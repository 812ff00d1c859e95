/*
 * Describes the mesh to the frontal solver and lets it call ElemMatrixVP for the element
 * equations. The problem record takes spans of the state's arrays, so the state must stay alive
 * during the solve.
 */
#include "plovar/analysis/flow_solve.h"

#include "plovar/analysis/elem_matrix_vp.h"
#include "plovar/frame/solver_state.h"
#include "progon/progon.h"

namespace plovar {

void FlowSolve(SolverState& s) {
  progon::Problem problem;
  problem.nnod = s.nnod;
  problem.nel = s.nel;
  problem.nnel = s.nnel;
  problem.ncel = s.ncel;
  problem.ncorn = s.ncorn;
  problem.elnod = s.elnod.span();
  problem.vpValueSlv = s.vpValueSlv.span();
  // Const access, so the element callback cannot alter the state during assembly.
  const SolverState& state = s;
  progon::progon(
      problem,
      [&state](std::int32_t e, std::span<double> est, std::span<double> r, std::int32_t ncn) {
        ElemMatrixVP(state, e, est, r, ncn);
      },
      s.kform);
}

}  // namespace plovar
