/*
 * Assembles the equations of one element by clearing its arrays and letting flow, penalty and
 * friction add their terms in turn. FixVelocity comes last and so works on the complete sums.
 */
#include "plovar/analysis/elem_matrix_vp.h"

#include <algorithm>

#include "plovar/analysis/contact_friction.h"
#include "plovar/analysis/contact_penalty.h"
#include "plovar/analysis/elem_flow_matrix.h"
#include "plovar/analysis/fix_velocity.h"
#include "plovar/frame/solver_state.h"

namespace plovar {

void ElemMatrixVP(const SolverState& s, std::int32_t e, std::span<double> est, std::span<double> r,
                  std::int32_t ncn) {
  std::fill(est.begin(), est.end(), 0.0);
  std::fill(r.begin(), r.end(), 0.0);
  if (s.kform == 1) ElemFlowMatrix(s, e, est, r, ncn);
  ContactPenalty(s, e, est, r, ncn);
  ContactFriction(s, e, est, r, ncn);
  FixVelocity(s, e, est, r, ncn);
}

}  // namespace plovar
