// The files a call writes: links planted under their names are replaced and never written
// through, and calls side by side in one directory leave a whole "solver.tmp" of one of them.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "plovar/frame/solver_tmp.h"
#include "tests/plovar/test_frame_mesh.h"

namespace plovar {
namespace {

#if defined(PLOVAR_LIB) && defined(PLOVAR_HOST)

namespace fs = std::filesystem;

// Steady plug flow up a cylinder r = 0..1, z = 0..1 at axial speed 1.
std::vector<unsigned char> PlugFlowInput(int nr, int nz) {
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
  return frametest::InputBytes(f);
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

std::string Text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::string> Names() {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(".")) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Links to files elsewhere under the log's name, the output's name and the name the output
// once went through first: the call writes regular files and the targets stay as they were.
TEST(OutputFiles, PlantedLinksAreReplacedNotWrittenThrough) {
  frametest::TempDir outside;
  const fs::path away = outside.path();
  frametest::TempDir dir;
  const auto input = PlugFlowInput(2, 2);
  frametest::WriteBytes((away / "input.tmp").string(), input);
  for (const char* name : {"solver_1.log", "solver.tmp.new"}) {
    std::ofstream(away / name) << "the user's file\n";
    fs::create_symlink(away / name, name);
  }
  fs::create_symlink(away / "input.tmp", kSolverFile);  // the input read through a link
  ASSERT_EQ(Wait(StartCall(0)), 0);
  EXPECT_EQ(Text(away / "solver_1.log"), "the user's file\n");
  EXPECT_EQ(Text(away / "solver.tmp.new"), "the user's file\n");
  EXPECT_EQ(frametest::ReadBytes((away / "input.tmp").string()), input);
  EXPECT_FALSE(fs::is_symlink("solver_1.log"));
  EXPECT_FALSE(fs::is_symlink(kSolverFile));
  EXPECT_EQ(fs::file_size(kSolverFile), std::uintmax_t(36 + 140 * 25));
  EXPECT_EQ(Names(), (std::vector<std::string>{"solver.tmp", "solver.tmp.new", "solver_1.log"}));
}

// Calls side by side in one directory (each with its own log): every time, "solver.tmp" is a
// whole output layout and no new file of a call is left behind.
TEST(OutputFiles, CallsSideBySideLeaveAWholeOutput) {
  frametest::TempDir dir;
  const auto input = PlugFlowInput(4, 4);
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
    for (const std::string& name : Names()) EXPECT_NE(name.front(), '.') << name;
  }
}

#endif

}  // namespace
}  // namespace plovar
