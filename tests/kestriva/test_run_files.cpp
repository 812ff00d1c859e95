// The result files of whole runs cannot be clobbered: links and FIFOs under their names are
// replaced and never written through, a kill in the middle of a write leaves whole files, and a
// grid of more than 9 999 nodes writes every number readably.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "test_run_support.h"

namespace {

namespace fs = std::filesystem;
using kestriva_test::InpDat;
using kestriva_test::ReadFile;
using kestriva_test::SplitLines;
using kestriva_test::TempDir;
using kestriva_test::WriteFile;

// Runs the program in dir with the given limit of the size of a written file (0: none), its
// console going to "console.out" there. Returns the wait status.
int RunLimited(const fs::path& dir, rlim_t fileSizeLimit) {
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(dir.c_str()) != 0) _exit(120);
    const int in = open("/dev/null", O_RDONLY);
    const int out = open("console.out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0) _exit(121);
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    if (fileSizeLimit > 0) {
      const rlimit limit{fileSizeLimit, fileSizeLimit};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    execl(KESTRIVA_EXE, KESTRIVA_EXE, static_cast<char*>(nullptr));
    _exit(122);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return status;
}

// Load and unload of the small specimen: two result files.
InpDat LoadUnload() {
  InpDat inp = kestriva_test::SmallSpecimen();
  return kestriva_test::Stages(inp, 2, 2, {0.0002, -0.0002});
}

std::vector<std::string> NamesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Every output name holds a link to a file elsewhere, or a FIFO: the run replaces each by its
// regular file and leaves the link targets as they were (a FIFO would have held the run).
TEST(RunFiles, PlantedLinksAndFifosAreReplacedNotWrittenThrough) {
  TempDir reference;
  LoadUnload().Write(reference / "inp.dat");
  ASSERT_EQ(RunLimited(reference.path(), 0), 0);

  TempDir dir, outside;
  LoadUnload().Write(dir / "inp.dat");
  const char* const linked[] = {"log.txt", "gr2d.txt", "visual_1.tmp"};
  for (const char* name : linked) {
    WriteFile(outside / name, "the user's file\n");
    fs::create_symlink(outside / name, dir / name);
  }
  ASSERT_EQ(mkfifo((dir / "visual_2.tmp").c_str(), 0644), 0);
  ASSERT_EQ(RunLimited(dir.path(), 0), 0);
  for (const char* name : {"log.txt", "gr2d.txt", "visual_1.tmp", "visual_2.tmp"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / name)));
    EXPECT_EQ(ReadFile(dir / name), ReadFile(reference / name));
  }
  for (const char* name : linked) EXPECT_EQ(ReadFile(outside / name), "the user's file\n");
  EXPECT_EQ(NamesIn(dir.path()), NamesIn(reference.path()));  // no temporary files left
}

// A read-only result file kept at start-up is not replaced: the run stops naming it.
TEST(RunFiles, ReadOnlyResultFileStopsTheRunAndStays) {
  TempDir dir;
  LoadUnload().Write(dir / "inp.dat");
  WriteFile(dir / "visual_2.tmp", "kept by the user\n");
  fs::permissions(dir / "visual_2.tmp", fs::perms::owner_read);
  const int status = RunLimited(dir.path(), 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_NE(WEXITSTATUS(status), 0);
  EXPECT_NE(ReadFile(dir / "console.out").find("cannot create visual_2.tmp"), std::string::npos);
  EXPECT_EQ(ReadFile(dir / "visual_2.tmp"), "kept by the user\n");
}

// The run is killed (file size limit exceeded) in the middle of writing the grid file, and in
// the middle of writing the first result file: every file under its final name is whole, an
// earlier grid file stays as it was, the earlier log stays until the first step is solved, and
// after that the log holds the whole lines of the finished steps.
TEST(RunFiles, KillDuringAWriteLeavesWholeFiles) {
  TempDir reference;
  LoadUnload().Write(reference / "inp.dat");
  ASSERT_EQ(RunLimited(reference.path(), 0), 0);
  const std::string gr2d = ReadFile(reference / "gr2d.txt");
  const std::string visual = ReadFile(reference / "visual_1.tmp");
  const std::vector<std::string> log = SplitLines(ReadFile(reference / "log.txt"));
  ASSERT_LT(gr2d.size() + 1000, visual.size());
  const std::string earlierLog = "log of an earlier run\n";
  struct Case {
    const char* what;
    rlim_t limit;
    bool gr2dWritten;
  } const cases[] = {
      {"during gr2d.txt", gr2d.size() - 100, false},
      {"during visual_1.tmp", visual.size() - 100, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    LoadUnload().Write(dir / "inp.dat");
    WriteFile(dir / "gr2d.txt", "grid of an earlier run\n");
    WriteFile(dir / "log.txt", earlierLog);
    const int status = RunLimited(dir.path(), c.limit);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
    EXPECT_EQ(ReadFile(dir / "gr2d.txt"), c.gr2dWritten ? gr2d : "grid of an earlier run\n");
    EXPECT_FALSE(fs::exists(dir / "visual_1.tmp"));
    if (!c.gr2dWritten) {
      // Stopped before any step was solved: the earlier log is untouched.
      EXPECT_EQ(ReadFile(dir / "log.txt"), earlierLog);
      continue;
    }
    // The log so far: the banner and header, then the lines of the finished steps, all whole.
    const std::vector<std::string> partial = SplitLines(ReadFile(dir / "log.txt"));
    ASSERT_GE(partial.size(), 5u);
    ASSERT_LT(partial.size(), log.size());
    EXPECT_EQ(partial, std::vector<std::string>(log.begin(), log.begin() + partial.size()));
    EXPECT_EQ(ReadFile(dir / "log.txt").back(), '\n');
  }
}

// A grid of 800 node columns has 11 200 nodes: every number of the grid file and the result file
// is readable (no asterisks), and each line splits into its numbers at blanks.
TEST(RunFiles, GridOfMoreThan9999NodesWritesNoAsterisks) {
  TempDir dir;
  InpDat inp = kestriva_test::SmallSpecimen();
  inp.Set(10, "800     nx");
  kestriva_test::Stages(inp, 1, 1, {0.0001}).Write(dir / "inp.dat");
  ASSERT_EQ(RunLimited(dir.path(), 0), 0) << ReadFile(dir / "console.out");
  const auto grid = SplitLines(ReadFile(dir / "gr2d.txt"));
  std::istringstream counts(grid.at(4));
  long nn = 0, ne = 0;
  counts >> nn >> ne;
  ASSERT_GT(nn, 9999);
  ASSERT_EQ(grid.size(), static_cast<std::size_t>(5 + nn + ne));
  for (std::size_t i = 4; i < grid.size(); ++i) {
    ASSERT_EQ(grid[i].find('*'), std::string::npos) << "gr2d.txt line " << i + 1;
  }
  // Node lines: the number in order; element lines: corners within 1 .. nn.
  for (long n = 1; n <= nn; n += 997) {
    std::istringstream line(grid[static_cast<std::size_t>(4 + n)]);
    long number = 0;
    line >> number;
    EXPECT_EQ(number, n);
  }
  for (long e = 1; e <= ne; ++e) {
    std::istringstream line(grid[static_cast<std::size_t>(4 + nn + e)]);
    long number = 0, corner = 0;
    line >> number;
    ASSERT_EQ(number, e);
    for (int k = 0; k < 4; ++k) {
      line >> corner;
      ASSERT_TRUE(corner >= 1 && corner <= nn) << "element " << e;
    }
  }
  const auto visual = SplitLines(ReadFile(dir / "visual_1.tmp"));
  ASSERT_EQ(visual.size(), static_cast<std::size_t>(4 + nn + 4 * ne + 6));
  long triangles = 0;
  for (std::size_t i = 4 + static_cast<std::size_t>(nn); i < visual.size() - 6; i += 2) {
    ASSERT_EQ(visual[i], " 3 ");
    ASSERT_EQ(visual[i + 1].find('*'), std::string::npos) << "visual_1.tmp line " << i + 2;
    std::istringstream line(visual[i + 1]);
    long a = 0, b = 0, c = 0;
    ASSERT_TRUE(line >> a >> b >> c);
    ASSERT_TRUE(a >= 1 && a <= nn && b >= 1 && b <= nn && c >= 1 && c <= nn);
    ++triangles;
  }
  EXPECT_EQ(triangles, 2 * ne);
}

}  // namespace
