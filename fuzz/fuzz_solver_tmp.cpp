// libFuzzer harness of the exchange file reader: any byte string as "solver.tmp", read as for
// PLOVAR and as for PLOVARGRN (which also reads dtgrn). A file that passes the reader goes on
// through the plausibility check, the element ordering and the contact set-up, the steps of a call that work on the
// mesh as read.

#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "plovar/state/contact_records.h"
#include "plovar/state/elem_order.h"
#include "plovar/state/elem_tables.h"
#include "plovar/state/input_plausibility.h"
#include "plovar/state/solver_state.h"
#include "plovar/state/solver_tmp.h"

namespace {

void ReadAs(std::int32_t kmode) {
  plovar::SolverState s;
  s.kmode = kmode;
  try {
    plovar::ElemTablesIni(s.tri, s.edge);
    plovar::ReadSolverTmp(s);
    plovar::CheckPlausibleInput(s);
    plovar::ElemOrder(s);
    plovar::ContactIni(s);
  } catch (const fuzz::Stopped&) {
  }
  plovar::FreeSolverState(s);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Initialize("fuzz_solver_tmp");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::WriteInput("solver.tmp", data, size);
  ReadAs(1);
  ReadAs(0);
  return 0;
}
