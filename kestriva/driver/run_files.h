#pragma once
// The files that a run replaces: the "*.tmp" result and scratch files of an earlier run and
// the run log. They are replaced only once the run has results of its own, so that a run that
// stops in its input checks, its grid or the solution of its first step leaves the log and
// the result files of the earlier run as they were.

#include <optional>
#include <string>
#include <utility>

#include "kestriva/driver/run_log.h"

namespace kestriva {

class RunFiles {
 public:
  // note: a marker line written under the log's header (empty: none).
  explicit RunFiles(std::string note = {}) : note_(std::move(note)) {}
  // On the first call: deletes the "*.tmp" files of the working directory and creates the run
  // log "log.txt" with its banner and header. Later calls do nothing.
  void Start();
  // The run log, after Start.
  RunLog& Log();

 private:
  std::string note_;
  std::optional<RunLog> log_;
};

}  // namespace kestriva
