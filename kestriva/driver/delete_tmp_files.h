#pragma once
// Start-up clean-up of the result and scratch files of an earlier run.

#include <filesystem>

namespace kestriva {

// Deletes every regular file "*.tmp" directly in dir. Directories, symbolic links (never
// followed), hidden files (name starting with a dot) and read-only files (no owner write
// permission) are kept. A file that cannot be deleted is left as it is.
void DeleteTmpFiles(const std::filesystem::path& dir);

}  // namespace kestriva
