#include "kestriva/driver/run_files.h"

#include "kestriva/driver/delete_tmp_files.h"

namespace kestriva {

void RunFiles::Start() {
  if (log_) return;
  DeleteTmpFiles(".");
  log_.emplace("log.txt", note_);
}

RunLog& RunFiles::Log() {
  Start();
  return *log_;
}

}  // namespace kestriva
