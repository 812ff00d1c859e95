/*
 * Scans one directory level, without descending, and removes the entries that IsDeletableTmp
 * accepts; errors are swallowed, so the clean-up never stops a run.
 */
#include "kestriva/driver/delete_tmp_files.h"

#include <string>
#include <system_error>

namespace kestriva {

namespace {

namespace fs = std::filesystem;

bool IsDeletableTmp(const fs::directory_entry& entry) {
  const std::string name = entry.path().filename().string();
  const std::string suffix = ".tmp";
  // A file named just ".tmp" is kept by this test, although it has the suffix.
  if (name.empty() || name.front() == '.') return false;
  if (name.size() < suffix.size() ||
      name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
    return false;
  }
  std::error_code ec;
  // symlink_status describes the link itself, so a link to a regular file is not taken for one.
  const fs::file_status status = entry.symlink_status(ec);
  if (ec || !fs::is_regular_file(status)) return false;
  return (status.permissions() & fs::perms::owner_write) != fs::perms::none;
}

}  // namespace

void DeleteTmpFiles(const fs::path& dir) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    if (IsDeletableTmp(*it)) {
      std::error_code removeError;
      fs::remove(it->path(), removeError);
    }
  }
}

}  // namespace kestriva
