#pragma once
// Common part of the libFuzzer harnesses: the readers take their input from a fixed file name
// in the working directory, and their fatal stops end the process. A harness therefore works
// in a private directory and turns a fatal stop into an exception that it catches, so that a
// refused input counts as handled and only a crash or a sanitizer report is a finding.

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "common/fatal.h"

namespace fuzz {

// Thrown in place of the process exit of a fatal stop.
struct Stopped {};

[[noreturn]] inline void ThrowStop(std::string_view) { throw Stopped{}; }

inline std::filesystem::path& WorkDir() {
  static std::filesystem::path dir;
  return dir;
}

inline void RemoveWorkDir() {
  std::error_code ec;
  std::filesystem::current_path("/", ec);
  std::filesystem::remove_all(WorkDir(), ec);
}

// Fatal stops throw; the working directory is a fresh one under the temporary folder, removed
// at the end of the run.
inline void Initialize(const char* prefix) {
  common::setStopHandler(ThrowStop);
  std::string pattern = (std::filesystem::temp_directory_path() / prefix).string() + "_XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  WorkDir() = pattern;
  std::filesystem::current_path(WorkDir());
  std::atexit(RemoveWorkDir);
}

inline void WriteInput(const char* name, const std::uint8_t* data, std::size_t size) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  if (!out) std::abort();
}

}  // namespace fuzz
