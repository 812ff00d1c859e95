#pragma once
// Whole-file replacement for every output file: the text goes to a new file beside the final
// one, created exclusively and never through a link, and is renamed over the final name when it
// is complete. A kill, a full disk or a failed write leaves either the old file or the new one,
// never a torn one; a link, FIFO or other special file under the final name is replaced, never
// written through.

#include <filesystem>
#include <string>
#include <string_view>

namespace common {

// What happens to an existing regular file under the final name that is read-only (no write
// permission for its owner).
enum class ReadOnlyTarget {
  kReplace,  // replaced like any other file (the directory decides)
  kKeep,     // kept: the replacement fails with "cannot create"
};

// Whether the new file is flushed to the disk before it takes the final name.
enum class Flush {
  kDisk,      // fsync first: after a crash of the machine the name holds the old or new text
  kProgress,  // no fsync, for a file replaced again soon (a log after every step): a killed
              // process still leaves a whole file; the last replacement of it uses kDisk
};

// Replaces the file at path by bytes. The new file is written under a unique hidden name in the
// same directory (".<name>.<pid>.<n>"), flushed as asked and renamed over path. Returns an
// empty string on success, otherwise a message naming the file and the reason; then the old
// file is as it was and the new one is removed.
std::string ReplaceFile(const std::filesystem::path& path, std::string_view bytes,
                        ReadOnlyTarget readOnly = ReadOnlyTarget::kReplace,
                        Flush flush = Flush::kDisk);

// ReplaceFile for a program's own output: a failure is a fatal stop with the message, after
// `prefix` (e.g. what the file is).
void ReplaceFileOrStop(const std::filesystem::path& path, std::string_view bytes,
                       ReadOnlyTarget readOnly = ReadOnlyTarget::kReplace,
                       Flush flush = Flush::kDisk, std::string_view prefix = {});

}  // namespace common
