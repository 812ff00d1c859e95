#include "plovar/entry/entry.h"

#include <cstdlib>
#include <memory>
#include <string>

#include "common/fatal.h"
#include "progon/backend.h"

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

// The back end named by PLOVAR_SOLVER in the host's environment (a host cannot pass an option
// through the call): unset, empty or "progon" for the frontal solver, "sparse" for the sparse
// direct solver (UMFPACK's LU of the velocity-pressure system, analysed once per call).
void ChooseSolver(SolverState& s) {
  const char* name = std::getenv("PLOVAR_SOLVER");
  const std::string value = name == nullptr ? "" : name;
  const auto backend = value.empty() ? progon::Backend::kProgon : progon::BackendNamed(value);
  if (!backend) {
    common::fatalStop("plovar: PLOVAR_SOLVER=\"" + value +
                      "\" in the environment is not a solver (progon or sparse)");
  }
  if (*backend == progon::Backend::kSparse) {
    s.sparse = std::make_shared<progon::SparseSolver>(progon::Factorisation::kLu);
  }
}

// Back end, tables, state file and its plausibility, element order and contact records: the
// common start of both calls.
void PrepareCall(SolverState& s) {
  ChooseSolver(s);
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
