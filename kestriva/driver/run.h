#pragma once
// The indentation run in the current working directory.

#include "kestriva/driver/run_options.h"

namespace kestriva {

// Start-up (run description, grid, grid file, element and solver data), the load stages and the
// end of run. The grid file, the clean-up of "*.tmp" and the new run log wait for the first
// solved step (or the first result file). Returns the exit status 0; every failure ends the
// process with its message. The options choose the formulation and the tip.
int RunKestriva(const RunOptions& options = {});

}  // namespace kestriva
