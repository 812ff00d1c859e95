// The exported routines of libplovar.so: the names the library exports, the choice of the log
// file, the variant call, calls in one process that share no arrays, and the files of a call
// (links under their names, calls side by side in one directory). The library is loaded
// with dlopen here, or run through the host program in a child process where a test needs a
// freshly loaded library.

#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

#include "plovar/state/solver_tmp.h"
#include "tests/plovar/test_frame_mesh.h"

namespace plovar {
namespace {

#if defined(PLOVAR_LIB) && defined(PLOVAR_HOST)

using Routine = std::int32_t (*)(const std::int32_t*);

// Steady plug flow up a cylinder r = 0..1, z = 0..1: the axis holds u = 0, the outer surface
// u = 0 (its input value), the entry z = 0 the axial speed 1.
frametest::InputFile PlugFlow(int nr, int nz) {
  frametest::InputFile f;
  f.mesh = frametest::RectangleMesh(nr, nz, 0.0, 1.0, 0.0, 1.0);
  for (const auto& p : f.mesh.coord) {
    std::int32_t code = 0;
    if (p[0] == 0.0) code = 5;
    if (p[0] == 1.0) code = 8;
    if (p[1] == 0.0) code = 10;
    f.kode.push_back(code);
    std::array<double, 11> v{};
    v[2] = 1.0;   // vel(2)
    v[4] = 20.0;  // temp
    f.values.push_back(v);
  }
  return f;
}

struct Command {
  int status = -1;
  std::string out;
};

Command RunCommand(const std::string& command) {
  Command c;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return c;
  char buf[512];
  while (std::fgets(buf, sizeof buf, pipe) != nullptr) c.out += buf;
  const int status = pclose(pipe);
  c.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return c;
}

// One call through the host program, in a fresh process, in the current directory.
Command HostCall(const std::string& routine, std::int32_t slot) {
  return RunCommand(std::string("'") + PLOVAR_HOST + "' --lib '" + PLOVAR_LIB + "' " + routine +
                    " " + std::to_string(slot));
}

// The library loaded into this process.
class Library {
 public:
  Library() : handle_(dlopen(PLOVAR_LIB, RTLD_NOW | RTLD_LOCAL)) {}
  ~Library() {
    if (handle_ != nullptr) dlclose(handle_);
  }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  Routine Get(const char* name) const {
    return handle_ == nullptr ? nullptr : reinterpret_cast<Routine>(dlsym(handle_, name));
  }

 private:
  void* handle_;
};

std::set<std::string> LogFiles() {
  std::set<std::string> logs;
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    const std::string name = entry.path().filename().string();
    if (name.ends_with(".log")) logs.insert(name);
  }
  return logs;
}

TEST(Exports, OnlyTheThreeRoutinesAreExported) {
  const Command nm = RunCommand(std::string("nm -D --defined-only '") + PLOVAR_LIB + "'");
  ASSERT_EQ(nm.status, 0) << nm.out;
  std::set<std::string> names;
  std::istringstream lines(nm.out);
  std::string address, type, name;
  while (lines >> address >> type >> name) names.insert(name);
  EXPECT_EQ(names, (std::set<std::string>{"PLOVAR", "PLOVARFLOW", "PLOVARGRN"}));
}

TEST(Exports, SlotChoosesTheLogFile) {
  frametest::TempDir dir;
  const auto input = frametest::InputBytes(PlugFlow(2, 2));
  const std::pair<std::int32_t, const char*> cases[] = {{0, "solver_1.log"},
                                                        {19, "solver_20.log"},
                                                        {20, "solver.log"},
                                                        {-1, "solver.log"},
                                                        {7, "solver_8.log"}};
  for (const auto& [slot, log] : cases) {
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
      std::filesystem::remove(entry.path());
    }
    frametest::WriteBytes(kSolverFile, input);
    const Command c = HostCall("PLOVAR", slot);
    ASSERT_EQ(c.status, 0) << c.out;
    EXPECT_EQ(c.out.rfind("PLOVAR returned 0\n", 0), 0u) << c.out;  // then any status lines
    EXPECT_EQ(LogFiles(), std::set<std::string>{log}) << "slot " << slot;
  }
}

// Right after loading, the variant call appends 0.0 and 0.0; it logs to "solver_1.log" whatever
// its argument points to.
TEST(Exports, VariantCallInAFreshProcess) {
  frametest::TempDir dir;
  frametest::InputFile f = PlugFlow(2, 1);
  f.withDtgrn = true;
  frametest::WriteBytes(kSolverFile, frametest::InputBytes(f));
  const Command c = HostCall("PLOVARGRN", 12);
  ASSERT_EQ(c.status, 0) << c.out;
  EXPECT_EQ(LogFiles(), std::set<std::string>{"solver_1.log"});
  const auto out = frametest::ReadBytes(kSolverFile);
  const std::int32_t n = f.mesh.nnod();
  ASSERT_EQ(out.size(), std::size_t(36 + 140 * n));
  EXPECT_EQ(frametest::Get<double>(out, 20 + 140 * std::size_t(n)), 0.0);
  EXPECT_EQ(frametest::Get<double>(out, 28 + 140 * std::size_t(n)), 0.0);
}

TEST(Exports, VariantCallNeverReadsItsArgument) {
  frametest::TempDir dir;
  Library lib;
  const Routine grn = lib.Get("PLOVARGRN");
  ASSERT_NE(grn, nullptr);
  frametest::InputFile f = PlugFlow(1, 2);
  f.withDtgrn = true;
  frametest::WriteBytes(kSolverFile, frametest::InputBytes(f));
  EXPECT_EQ(grn(nullptr), 0);
  EXPECT_EQ(LogFiles(), std::set<std::string>{"solver_1.log"});
  EXPECT_EQ(std::filesystem::file_size(kSolverFile), std::uintmax_t(36 + 140 * f.mesh.nnod()));
}

// A call after another call on a larger mesh gives the same file as the same call in a fresh
// process; the variant call then appends the results of the last full step.
TEST(Exports, CallsInOneProcessShareNoArrays) {
  frametest::TempDir dir;
  const auto small = frametest::InputBytes(PlugFlow(1, 2));
  frametest::WriteBytes(kSolverFile, small);
  ASSERT_EQ(HostCall("PLOVAR", 3).status, 0);
  const auto fresh = frametest::ReadBytes(kSolverFile);

  Library lib;
  const Routine plovar = lib.Get("PLOVAR");
  const Routine grn = lib.Get("PLOVARGRN");
  ASSERT_NE(plovar, nullptr);
  ASSERT_NE(grn, nullptr);
  const std::int32_t slot = 3;
  frametest::WriteBytes(kSolverFile, frametest::InputBytes(PlugFlow(3, 3)));
  ASSERT_EQ(plovar(&slot), 0);
  frametest::WriteBytes(kSolverFile, small);
  ASSERT_EQ(plovar(&slot), 0);
  const auto again = frametest::ReadBytes(kSolverFile);
  EXPECT_EQ(again, fresh);

  frametest::InputFile f = PlugFlow(1, 2);
  f.withDtgrn = true;
  frametest::WriteBytes(kSolverFile, frametest::InputBytes(f));
  ASSERT_EQ(grn(&slot), 0);
  const auto variant = frametest::ReadBytes(kSolverFile);
  ASSERT_EQ(variant.size(), fresh.size());
  const std::size_t res = fresh.size() - 16;
  EXPECT_EQ(frametest::Get<double>(variant, res), frametest::Get<double>(fresh, res));
  EXPECT_EQ(frametest::Get<double>(variant, res + 8), frametest::Get<double>(fresh, res + 8));
  EXPECT_NE(frametest::Get<double>(fresh, res), 0.0);
}

TEST(ExportsDeathTest, FullStepWithoutASlotStops) {
  Library lib;
  const Routine plovar = lib.Get("PLOVAR");
  ASSERT_NE(plovar, nullptr);
  EXPECT_EXIT(plovar(nullptr), ::testing::ExitedWithCode(1), "");
}

TEST(Exports, HostCallsInTheNamedDirectory) {
  frametest::TempDir dir;
  std::filesystem::create_directory("run");
  frametest::WriteBytes("run/solver.tmp", frametest::InputBytes(PlugFlow(1, 1)));
  const Command c = RunCommand(std::string("'") + PLOVAR_HOST + "' --dir run PLOVAR 2");
  ASSERT_EQ(c.status, 0) << c.out;
  EXPECT_TRUE(std::filesystem::exists("run/solver_3.log"));
  EXPECT_EQ(std::filesystem::file_size("run/solver.tmp"),
            std::uintmax_t(36 + 140 * PlugFlow(1, 1).mesh.nnod()));
  EXPECT_FALSE(std::filesystem::exists("solver.tmp"));
}

TEST(Exports, HostReportsUsageErrors) {
  EXPECT_EQ(RunCommand(std::string("'") + PLOVAR_HOST + "' NOSUCH").status, 2);
  EXPECT_EQ(RunCommand(std::string("'") + PLOVAR_HOST + "' PLOVAR x1").status, 2);
  EXPECT_EQ(RunCommand(std::string("'") + PLOVAR_HOST + "' --lib /nonexistent.so PLOVAR").status,
            2);
}

// Starts one call through the host program in the current directory; returns its process.
pid_t StartCall(std::int32_t slot) {
  const pid_t child = fork();
  if (child == 0) {
    const std::string slotText = std::to_string(slot);
    if (freopen("/dev/null", "w", stdout) == nullptr) _exit(126);
    execl(PLOVAR_HOST, PLOVAR_HOST, "--lib", PLOVAR_LIB, "PLOVAR", slotText.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  return child;
}

int Wait(pid_t child) {
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Text(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::string> Names() {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(".")) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Links to files elsewhere under the log's name, the output's name and the name the output
// once went through first: the call writes regular files and the targets stay as they were.
TEST(Exports, PlantedLinksAreReplacedNotWrittenThrough) {
  frametest::TempDir outside;
  const std::filesystem::path away = outside.path();
  frametest::TempDir dir;
  const auto input = frametest::InputBytes(PlugFlow(2, 2));
  frametest::WriteBytes((away / "input.tmp").string(), input);
  for (const char* name : {"solver_1.log", "solver.tmp.new"}) {
    std::ofstream(away / name) << "the user's file\n";
    std::filesystem::create_symlink(away / name, name);
  }
  std::filesystem::create_symlink(away / "input.tmp", kSolverFile);  // the input read through a link
  ASSERT_EQ(Wait(StartCall(0)), 0);
  EXPECT_EQ(Text(away / "solver_1.log"), "the user's file\n");
  EXPECT_EQ(Text(away / "solver.tmp.new"), "the user's file\n");
  EXPECT_EQ(frametest::ReadBytes((away / "input.tmp").string()), input);
  EXPECT_FALSE(std::filesystem::is_symlink("solver_1.log"));
  EXPECT_FALSE(std::filesystem::is_symlink(kSolverFile));
  EXPECT_EQ(std::filesystem::file_size(kSolverFile), std::uintmax_t(36 + 140 * 25));
  EXPECT_EQ(Names(), (std::vector<std::string>{".plovar_solver_1.log.lock", "solver.tmp",
                                                "solver.tmp.new", "solver_1.log"}));
}

// Calls side by side in one directory (each with its own log): every time, "solver.tmp" is a
// whole output layout and no new file of a call is left behind.
TEST(Exports, CallsSideBySideLeaveAWholeOutput) {
  frametest::TempDir dir;
  const auto input = frametest::InputBytes(PlugFlow(4, 4));
  frametest::WriteBytes(kSolverFile, input);
  ASSERT_EQ(Wait(StartCall(0)), 0);
  const auto alone = frametest::ReadBytes(kSolverFile);
  for (int trial = 0; trial < 8; ++trial) {
    frametest::WriteBytes(kSolverFile, input);
    const pid_t first = StartCall(1);
    const pid_t second = StartCall(2);
    const int a = Wait(first);
    const int b = Wait(second);
    // A call that starts after the other one replaced the input reads an output layout and
    // may stop on it; whatever it does, the file stays whole.
    EXPECT_TRUE(a == 0 || b == 0) << a << " " << b;
    const auto out = frametest::ReadBytes(kSolverFile);
    ASSERT_EQ(out.size(), alone.size()) << "trial " << trial;
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 20, alone.begin())) << "trial " << trial;
    // Only the slots' lock files are hidden; no new file of a call is left behind.
    for (const std::string& name : Names()) {
      if (!name.ends_with(".log.lock")) {
        EXPECT_NE(name.front(), '.') << name;
      }
    }
  }
}

#endif

}  // namespace
}  // namespace plovar
