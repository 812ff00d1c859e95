#pragma once
// The indentation run in the current working directory.

namespace kestriva {

// Start-up (run description, clean-up of "*.tmp", run log, grid, grid file, element and solver
// data), the load stages and the end of run. Returns the exit status 0; every failure ends the
// process with its message.
int RunKestriva();

}  // namespace kestriva
