#pragma once
// One run per directory: an advisory lock (flock) on a small hidden lock file in the run
// directory, held until the process ends. The file holds the process id of its holder, so that
// a second run can name the run it would collide with. The lock goes with the process: a killed
// run leaves the file, but not the lock.

#include <filesystem>
#include <string>

namespace common {

// Takes the lock of `lockFile` (created if missing, never through a link) for the rest of the
// process and writes the process id into it. Returns an empty string on success; otherwise a
// message "<what> is already running in this directory (pid N)" or why the file cannot be
// used. `what` names the run for the message.
std::string TakeRunLock(const std::filesystem::path& lockFile, const std::string& what);

}  // namespace common
