// plovar_host: loads libplovar.so at run time and makes one call of PLOVAR or PLOVARGRN in a
// working directory, for users and tests.
//
//   plovar_host [--lib LIBRARY] [--dir DIRECTORY] [--strict] [--locked] PLOVAR|PLOVARGRN [SLOT]
//
// LIBRARY defaults to $PLOVAR_LIB, else to the library installed, else built, beside it. DIRECTORY
// (default: the current one) must hold "solver.tmp" in the input layout. SLOT (default 0) is
// the log slot handed to the routine: slot k of 0 .. 19 logs to "solver_<k+1>.log", any other
// to "solver.log" (PLOVARGRN always to "solver_1.log"). On return the program prints "<ROUTINE>
// returned <value>", then every status line of the call's iteration log, each after the routine's
// name:
//   "<ROUTINE> status >> unconverged: ..."  the iteration stopped at its limit unconverged
//   "<ROUTINE> status >> trace cut: ..."    the last strain trace cut upstream walks off
// and exits with 0: the results in "solver.tmp" are written either way. With --strict a call
// with a status line exits with 3 instead. A fatal stop inside the library ends this process
// with the library's message on standard output and status 1, and so does a second call of
// the same slot in the same directory while the first runs (a lock, ".plovar_<log>.lock";
// --locked: the caller holds it, as plovar_io does from writing the input to reading the
// output); usage and loading errors exit with status 2.

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

#include "common/fatal.h"
#include "common/run_lock.h"

#ifndef PLOVAR_DEFAULT_LIB
#define PLOVAR_DEFAULT_LIB "libplovar.so"
#endif

namespace {

using Routine = std::int32_t (*)(const std::int32_t*);

constexpr int kUsageStatus = 2;
constexpr int kStatusLineStatus = 3;

[[noreturn]] void Fail(const std::string& message) {
  std::cerr << "plovar_host: " << message << '\n';
  std::exit(kUsageStatus);
}

[[noreturn]] void Usage() {
  Fail(
      "usage: plovar_host [--lib LIBRARY] [--dir DIRECTORY] [--strict] [--locked] "
      "PLOVAR|PLOVARGRN [SLOT]");
}

struct Options {
  std::string lib;
  std::string dir;
  std::string routine;
  std::int32_t slot = 0;
  bool strict = false;
  bool locked = false;  // the caller holds the slot's lock (plovar_io does)
};

// The library installed beside this program (PREFIX/lib seen from PREFIX/bin), or "" when this
// program's own path is unknown.
std::string InstalledLibrary() {
#ifdef PLOVAR_INSTALLED_LIB
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) return (self.parent_path() / PLOVAR_INSTALLED_LIB).lexically_normal().string();
#endif
  return "";
}

// Without --lib: $PLOVAR_LIB, else the library installed beside this program, else the one
// built beside it; none of them there stops with the places searched.
std::string DefaultLibrary() {
  if (const char* env = std::getenv("PLOVAR_LIB"); env != nullptr && *env != '\0') return env;
  std::string searched = "PLOVAR_LIB (not set)";
  for (const std::string& path : {InstalledLibrary(), std::string(PLOVAR_DEFAULT_LIB)}) {
    if (path.empty()) continue;
    if (std::filesystem::exists(path)) return path;
    searched += ", " + path;
  }
  Fail("no library libplovar.so; searched " + searched + "; give it with --lib");
}

std::int32_t ParseSlot(std::string_view text) {
  std::int32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) {
    Fail("the slot must be a 32-bit integer, not \"" + std::string(text) + "\"");
  }
  return value;
}

Options ParseOptions(int argc, char** argv) {
  Options o;
  int positional = 0;
  for (int k = 1; k < argc; ++k) {
    const std::string_view arg = argv[k];
    if ((arg == "--lib" || arg == "--dir") && k + 1 < argc) {
      (arg == "--lib" ? o.lib : o.dir) = argv[++k];
    } else if (arg == "--strict") {
      o.strict = true;
    } else if (arg == "--locked") {
      o.locked = true;
    } else if (arg == "-h" || arg == "--help") {
      Usage();
    } else if (positional == 0) {
      o.routine = arg;
      ++positional;
    } else if (positional == 1) {
      o.slot = ParseSlot(arg);
      ++positional;
    } else {
      Usage();
    }
  }
  if (o.routine != "PLOVAR" && o.routine != "PLOVARGRN") Usage();
  if (o.lib.empty()) o.lib = DefaultLibrary();
  return o;
}

// The iteration log of the call: PLOVAR logs to "solver_<slot+1>.log" for slots 0..19 and to
// "solver.log" otherwise; PLOVARGRN always to "solver_1.log".
std::string LogName(const Options& o) {
  const std::int32_t slot = o.routine == "PLOVARGRN" ? 0 : o.slot;
  if (slot >= 0 && slot <= 19) return "solver_" + std::to_string(slot + 1) + ".log";
  return "solver.log";
}

// One call per slot and directory: the lock of the slot's log, held until this program ends.
// A second call of the same slot stops at once with the message naming the running one
// (status 1, as a stop inside the library); calls of other slots run beside it.
void TakeSlotLock(const Options& o) {
  const std::string lockFile = ".plovar_" + LogName(o) + ".lock";
  const std::string message =
      common::TakeRunLock(lockFile, "a plovar call of the slot logging to " + LogName(o));
  if (!message.empty()) common::fatalStop(message);
}

// Prints the status lines of the call's log after the routine's name; returns their number.
int ReportStatus(const Options& o) {
  std::ifstream log(LogName(o));
  int count = 0;
  for (std::string line; std::getline(log, line);) {
    if (line.rfind(" status >> ", 0) == 0) {
      std::cout << o.routine << line << '\n';
      ++count;
    }
  }
  std::cout.flush();
  return count;
}

}  // namespace

int main(int argc, char** argv) {
  const Options o = ParseOptions(argc, argv);
  void* handle = dlopen(o.lib.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) Fail("cannot load " + o.lib + ": " + dlerror());
  auto routine = reinterpret_cast<Routine>(dlsym(handle, o.routine.c_str()));
  if (routine == nullptr) Fail("no routine " + o.routine + " in " + o.lib);
  if (!o.dir.empty() && chdir(o.dir.c_str()) != 0) {
    Fail("cannot change to directory " + o.dir + ": " + std::strerror(errno));
  }
  if (!o.locked) TakeSlotLock(o);
  const std::int32_t slot = o.slot;
  const std::int32_t result = routine(&slot);
  std::cout << o.routine << " returned " << result << std::endl;
  dlclose(handle);
  const int statusLines = ReportStatus(o);
  return o.strict && statusLines > 0 ? kStatusLineStatus : 0;
}
