// One run per directory: a run holds the lock of its directory until it ends, and a second run
// there stops at once, naming the first, without touching a file.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "test_input_support.h"

namespace {

namespace fs = std::filesystem;
using kestriva_test::InpDat;
using kestriva_test::ReadFile;
using kestriva_test::TempDir;

// Waits (at most a minute) until the file holds the text.
bool WaitForText(const fs::path& path, const std::string& text) {
  for (int k = 0; k < 600; ++k) {
    if (ReadFile(path).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

TEST(RunLock, SecondRunInTheDirectoryStopsNamingTheFirst) {
  TempDir dir;
  InpDat().Set(33, "1 2 2").Set(34, "0.001").Write(dir / "inp.dat");
  // The first run waits for Enter at its end, holding its lock, until its input is closed.
  const std::string command = "cd '" + dir.path().string() + "' && exec '" +
                              std::string(KESTRIVA_EXE) + "' > first.txt";
  FILE* first = popen(command.c_str(), "w");
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(WaitForText(dir / "first.txt", "Press Enter")) << ReadFile(dir / "first.txt");
  const std::string log = ReadFile(dir / "log.txt");
  const std::string pid = ReadFile(dir / ".kestriva.lock");
  ASSERT_FALSE(pid.empty());

  const auto second = kestriva_test::RunProgram(dir.path());
  EXPECT_EQ(second.status, 1);
  EXPECT_EQ(second.output, "another kestriva run is already running in this directory (pid " +
                               pid.substr(0, pid.find('\n')) +
                               "); one run per directory: wait for it or use another "
                               "directory\n");
  EXPECT_EQ(ReadFile(dir / "log.txt"), log);

  EXPECT_EQ(pclose(first), 0);
  // The lock ends with its run: the next run goes ahead.
  EXPECT_EQ(kestriva_test::RunProgram(dir.path()).status, 0);
}

}  // namespace
