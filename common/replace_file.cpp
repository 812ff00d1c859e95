#include "common/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/fatal.h"

namespace common {

namespace {

namespace fs = std::filesystem;

std::string Reason(int error) { return std::strerror(error); }

// The new file: a hidden name beside the final one that no other writer uses. The process id
// and a counter make it unique within a machine; O_EXCL settles any clash with a stale file,
// and O_NOFOLLOW refuses a link planted under the name.
int CreateBeside(const fs::path& path, fs::path& temp, int& error) {
  static std::atomic<unsigned> counter{0};
  const std::string stem = std::string(1, '.')
                               .append(path.filename().string())
                               .append(1, '.')
                               .append(std::to_string(getpid()))
                               .append(1, '.');
  for (int attempt = 0; attempt < 1000; ++attempt) {
    temp = path.parent_path() / (stem + std::to_string(counter.fetch_add(1)));
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) return fd;
    error = errno;
    if (error != EEXIST) return -1;
  }
  return -1;
}

// Writes all bytes and flushes them to the disk when asked; 0 or the errno of the failure.
int WriteAll(int fd, std::string_view bytes, Flush flush) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  if (flush == Flush::kProgress) return 0;
  return fsync(fd) == 0 ? 0 : errno;
}

// A regular file under the final name without the owner's write permission, when it is to be
// kept (the same test as the start-up clean-up of result files uses).
bool KeptReadOnly(const fs::path& path, ReadOnlyTarget readOnly) {
  if (readOnly != ReadOnlyTarget::kKeep) return false;
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return (st.st_mode & S_IWUSR) == 0;
}

}  // namespace

std::string ReplaceFile(const fs::path& path, std::string_view bytes, ReadOnlyTarget readOnly,
                        Flush flush) {
  const std::string name = path.string();
  if (KeptReadOnly(path, readOnly)) return "cannot create " + name + ": " + Reason(EACCES);
  fs::path temp;
  int error = 0;
  const int fd = CreateBeside(path, temp, error);
  if (fd < 0) return "cannot create " + name + ": " + Reason(error);
  error = WriteAll(fd, bytes, flush);
  if (close(fd) != 0 && error == 0) error = errno;
  if (error != 0) {
    unlink(temp.c_str());
    return "error writing " + name + ": " + Reason(error);
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    error = errno;
    unlink(temp.c_str());
    return "cannot replace " + name + ": " + Reason(error);
  }
  return {};
}

void ReplaceFileOrStop(const fs::path& path, std::string_view bytes, ReadOnlyTarget readOnly,
                       Flush flush, std::string_view prefix) {
  const std::string failure = ReplaceFile(path, bytes, readOnly, flush);
  if (!failure.empty()) fatalStop(std::string(prefix) + failure);
}

}  // namespace common
