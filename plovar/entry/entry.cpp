#include "plovar/entry/entry.h"

#include "common/fatal.h"

#include "plovar/analysis/iteration.h"
#include "plovar/analysis/power_balance.h"
#include "plovar/entry/result_check.h"
#include "plovar/state/contact_records.h"
#include "plovar/state/elem_order.h"
#include "plovar/state/elem_tables.h"
#include "plovar/state/input_plausibility.h"
#include "plovar/state/solver_state.h"
#include "plovar/state/solver_tmp.h"

namespace plovar {

namespace {

// The scalars that survive from one call to the next while the library is loaded.
SurvivingState& Kept() {
  static SurvivingState kept;
  return kept;
}

// Tables, state file and its plausibility, element order and contact records: the common
// start of both calls.
void PrepareCall(SolverState& s) {
  ElemTablesIni(s.tri, s.edge);
  ReadSolverTmp(s);
  CheckPlausibleInput(s);
  CheckDuplicateElements(s);
  ElemOrder(s);
  ContactIni(s);
}

// The iteration loop, with the values a zero pivot most likely comes from named in the message
// of a stop within it.
void SolveFlow(SolverState& s) {
  common::setStopContext("the flow solution of solver.tmp; check " + LikelyPivotCauses(s));
  IterSolver(s);
  common::setStopContext("");
}

// Check of the results, output file, release of the arrays, and the scalars kept for the next
// call.
void FinishCall(SolverState& s) {
  CheckResultsFinite(s);
  WriteSolverTmp(s);
  FreeSolverState(s);
  Kept() = s;
}

}  // namespace

void RunPlovar(std::int32_t slot) {
  SolverState s;
  static_cast<SurvivingState&>(s) = Kept();
  s.islot = slot;
  s.kmode = 1;
  s.kform = 1;
  s.dtgrn = 0.0;
  PrepareCall(s);
  SolveFlow(s);
  PowerBalance(s);
  FinishCall(s);
}

void RunPlovarGrn() {
  SolverState s;
  static_cast<SurvivingState&>(s) = Kept();
  s.islot = 0;
  s.kmode = 0;
  s.kform = 1;
  PrepareCall(s);  // reads dtgrn as the last item of the file
  ContactOverride(s);
  SolveFlow(s);
  FinishCall(s);
}

}  // namespace plovar
