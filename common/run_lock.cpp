#include "common/run_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace common {

namespace {

// The process id written into the lock file by its holder, or "unknown".
std::string HolderPid(int fd) {
  char buffer[32] = {};
  const ssize_t n = pread(fd, buffer, sizeof buffer - 1, 0);
  std::string pid;
  for (ssize_t i = 0; i < n && buffer[i] >= '0' && buffer[i] <= '9'; ++i) pid += buffer[i];
  return pid.empty() ? "unknown" : pid;
}

}  // namespace

std::string TakeRunLock(const std::filesystem::path& lockFile, const std::string& what) {
  const int fd = open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) {
    return "cannot open the lock file " + lockFile.filename().string() + " of " + what + ": " +
           std::strerror(errno);
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    std::string message;
    if (error == EWOULDBLOCK) {
      message = what + " is already running in this directory (pid " + HolderPid(fd) +
                "); one run per directory: wait for it or use another directory";
    } else {
      message = "cannot lock " + lockFile.filename().string() + " of " + what + ": " +
                std::strerror(error);
    }
    close(fd);
    return message;
  }
  // The descriptor stays open (and the lock held) until the process ends.
  const std::string pid = std::to_string(getpid()) + "\n";
  // Should the pid not be written, the lock still holds; a second run names the holder
  // "unknown".
  const bool written = ftruncate(fd, 0) == 0 && pwrite(fd, pid.data(), pid.size(), 0) > 0;
  static_cast<void>(written);
  return {};
}

}  // namespace common
