#pragma once
// The load-stage loop of the run: loading and unloading stages of the stage table, with the
// console messages and one log line per step.

#include "kestriva/driver/run_files.h"
#include "kestriva/model/model.h"

namespace kestriva {

// Runs the load stages iLoad = 1 .. nLoad on the prepared model, printing progress with Say
// and StepResultLine (kestriva/driver/console.h) and appending result lines to the log. The
// run files are started before the first result is written. A fatal stop inside a step names
// the load stage and the step. A loading step whose Solver stopped at its iteration limit
// (maxIter of the model) is reported instead of "Solver ...... OK" and marked in the log; the
// number of such steps ends the output.
void RunLoadStages(Model& model, RunFiles& files);

}  // namespace kestriva
