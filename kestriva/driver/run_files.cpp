/*
 * Keeps the grid text in memory until the first Start or Log call; a filled log_ marks that the
 * files were replaced.
 */
#include "kestriva/driver/run_files.h"

#include <utility>

#include "kestriva/driver/delete_tmp_files.h"
#include "kestriva/model/write_gr2d.h"

namespace kestriva {

void RunFiles::SetGrid(std::string gr2dText) { gr2d_ = std::move(gr2dText); }

void RunFiles::Start() {
  if (log_) return;
  if (!gr2d_.empty()) WriteGr2dText(gr2d_);
  DeleteTmpFiles(".");
  log_.emplace("log.txt", note_);
}

RunLog& RunFiles::Log() {
  Start();
  return *log_;
}

}  // namespace kestriva
