/*
 * Walks the nodes in number order and tests the seventeen real values of each, then the three
 * scalars fric, res1 and res2. RequireFinite holds the test and builds the message, while
 * CheckResultsFinite supplies the values and their labels. The state is only read, and the first
 * value that fails ends the call.
 */
#include "plovar/entry/result_check.h"

#include <cmath>
#include <string>
#include <utility>

#include "common/fatal.h"
#include "plovar/state/solver_state.h"

namespace plovar {

namespace {

void RequireFinite(double value, const std::string& item) {
  if (std::isfinite(value)) return;
  // The message promises that solver.tmp still holds its input, so this check has to run before
  // WriteSolverTmp.
  common::fatalStop("Error in the results of the call: " + item + " = " + std::to_string(value) +
                    " is not a finite number; solver.tmp keeps its input");
}

}  // namespace

void CheckResultsFinite(const SolverState& s) {
  for (std::int32_t i = 1; i <= s.nnod; ++i) {
    // These are the doubles that WriteNode puts out, in the same order; kode is an integer and
    // needs no test. A double added there needs an entry here too.
    const std::pair<const char*, double> fields[] = {{"coord(1)", s.coord(1, i)},
                                                     {"coord(2)", s.coord(2, i)},
                                                     {"epi", s.epi(i)},
                                                     {"vel(1)", s.vel(1, i)},
                                                     {"vel(2)", s.vel(2, i)},
                                                     {"smean", s.smean(i)},
                                                     {"temp", s.temp(i)},
                                                     {"er11", s.er11(i)},
                                                     {"er22", s.er22(i)},
                                                     {"er12", s.er12(i)},
                                                     {"er33", s.er33(i)},
                                                     {"eri", s.eri(i)},
                                                     {"sigi", s.sigi(i)},
                                                     {"s11", s.s11(i)},
                                                     {"s22", s.s22(i)},
                                                     {"s12", s.s12(i)},
                                                     {"s33", s.s33(i)}};
    for (const auto& [name, value] : fields) {
      // The label joins node and field, for example "node 12 er11".
      RequireFinite(value, "node " + std::to_string(i) + " " + name);
    }
  }
  RequireFinite(s.fric, "fric");
  RequireFinite(s.res1, "res1");
  RequireFinite(s.res2, "res2");
}

}  // namespace plovar
