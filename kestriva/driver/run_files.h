#pragma once
// The files that a run replaces: the grid file "gr2d.txt", the "*.tmp" result and scratch
// files of an earlier run and the run log. They are replaced together and only once the run has
// results of its own, so that a run that stops in its input checks, its grid or the solution of
// its first step leaves the grid file, the log and the result files of the earlier run as they
// were: never the grid of one run beside the results of another.

#include <optional>
#include <string>
#include <utility>

#include "kestriva/driver/run_log.h"

namespace kestriva {

class RunFiles {
 public:
  // note: a marker line written under the log's header (empty: none).
  explicit RunFiles(std::string note = {}) : note_(std::move(note)) {}
  // Keeps the text of the grid file until Start writes it.
  void SetGrid(std::string gr2dText);
  // On the first call: replaces "gr2d.txt" by the grid kept (if one was given), deletes the
  // "*.tmp" files of the working directory and creates the run log "log.txt" with its banner
  // and header. Later calls do nothing.
  void Start();
  // The run log, after Start.
  RunLog& Log();

 private:
  std::string note_;
  std::string gr2d_;
  std::optional<RunLog> log_;
};

}  // namespace kestriva
