// Whole-file replacement: the new text arrives whole or not at all, links and FIFOs under the
// final name are replaced and never written through, failures leave the old file and no litter.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/replace_file.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteAll(const fs::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

class ReplaceFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "replace_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  fs::path dir_;
};

TEST_F(ReplaceFileTest, CreatesAndReplacesWithoutLeftovers) {
  const fs::path target = dir_ / "log.txt";
  EXPECT_EQ(common::ReplaceFile(target, "first\n"), "");
  EXPECT_EQ(ReadAll(target), "first\n");
  EXPECT_EQ(common::ReplaceFile(target, "second, longer\n", common::ReadOnlyTarget::kReplace,
                                common::Flush::kProgress),
            "");
  EXPECT_EQ(ReadAll(target), "second, longer\n");
  EXPECT_EQ(common::ReplaceFile(target, ""), "");
  EXPECT_TRUE(fs::is_regular_file(target));
  EXPECT_EQ(ReadAll(target), "");
  EXPECT_EQ(Names(), std::vector<std::string>{"log.txt"});
}

// Whatever stands under the final name is replaced by a regular file with the new text; what a
// link points to stays untouched.
TEST_F(ReplaceFileTest, SpecialFilesUnderTheNameAreReplacedNotWrittenThrough) {
  const fs::path victim = dir_ / "precious.dat";
  struct Case {
    const char* what;
    void (*plant)(const fs::path& target, const fs::path& victim);
  };
  const Case cases[] = {
      {"link to a file", [](const fs::path& t, const fs::path& v) { fs::create_symlink(v, t); }},
      {"dangling link",
       [](const fs::path& t, const fs::path& v) { fs::create_symlink(v.string() + ".none", t); }},
      {"FIFO", [](const fs::path& t, const fs::path&) { ASSERT_EQ(mkfifo(t.c_str(), 0600), 0); }},
      {"hard link", [](const fs::path& t, const fs::path& v) { fs::create_hard_link(v, t); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path target = dir_ / "visual_1.tmp";
    WriteAll(victim, "keep me");
    c.plant(target, victim);
    EXPECT_EQ(common::ReplaceFile(target, "result\n"), "");
    EXPECT_FALSE(fs::is_symlink(target));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target)));
    EXPECT_EQ(ReadAll(target), "result\n");
    EXPECT_EQ(ReadAll(victim), "keep me");
    EXPECT_FALSE(fs::exists(victim.string() + ".none"));
    fs::remove(target);
  }
}

// A temporary name already taken (a stale file, a planted link) is skipped, never opened.
TEST_F(ReplaceFileTest, TakenTemporaryNamesAreSkipped) {
  const fs::path victim = dir_ / "precious.dat";
  WriteAll(victim, "keep me");
  const std::string stem = ".out.txt." + std::to_string(getpid()) + ".";
  for (int n = 0; n < 50; ++n) fs::create_symlink(victim, dir_ / (stem + std::to_string(n)));
  EXPECT_EQ(common::ReplaceFile(dir_ / "out.txt", "new"), "");
  EXPECT_EQ(ReadAll(dir_ / "out.txt"), "new");
  EXPECT_EQ(ReadAll(victim), "keep me");
}

TEST_F(ReplaceFileTest, ReadOnlyFileKeptOnlyWhenAsked) {
  const fs::path target = dir_ / "gr2d.txt";
  WriteAll(target, "old");
  fs::permissions(target, fs::perms::owner_read);
  const std::string message = common::ReplaceFile(target, "new", common::ReadOnlyTarget::kKeep);
  EXPECT_NE(message.find("cannot create"), std::string::npos) << message;
  EXPECT_NE(message.find("gr2d.txt"), std::string::npos) << message;
  EXPECT_EQ(ReadAll(target), "old");
  EXPECT_EQ(common::ReplaceFile(target, "new", common::ReadOnlyTarget::kReplace), "");
  EXPECT_EQ(ReadAll(target), "new");
}

TEST_F(ReplaceFileTest, FailuresNameTheFileAndLeaveTheOldOne) {
  const fs::path target = dir_ / "log.txt";
  WriteAll(target, "old");
  // A directory under the final name cannot be replaced.
  fs::create_directory(dir_ / "sub");
  std::string message = common::ReplaceFile(dir_ / "sub", "new");
  EXPECT_NE(message.find("cannot replace"), std::string::npos) << message;
  EXPECT_TRUE(fs::is_directory(dir_ / "sub"));
  fs::remove(dir_ / "sub");
  // No directory to put the new file in.
  const fs::path lost = dir_ / "none" / "log.txt";
  message = common::ReplaceFile(lost, "new");
  EXPECT_EQ(message.find("cannot create " + lost.string()), 0u) << message;
  EXPECT_EQ(ReadAll(target), "old");
  EXPECT_EQ(Names(), std::vector<std::string>{"log.txt"});
}

// A full disk (here: the file size limit, with its signal ignored) fails the write: the old file
// stays whole and the new one is removed. Without the signal ignored, the same limit kills the
// writer in the middle of its write, and the old file stays whole too.
TEST_F(ReplaceFileTest, FullDiskAndKillDuringTheWriteLeaveTheOldFile) {
  const fs::path target = dir_ / "visual_1.tmp";
  const std::string old(1000, 'o');
  const std::string fresh(200000, 'n');
  for (const bool killed : {false, true}) {
    SCOPED_TRACE(killed ? "killed" : "full disk");
    WriteAll(target, old);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const rlimit limit{65536, 65536};
      setrlimit(RLIMIT_FSIZE, &limit);
      if (!killed) signal(SIGXFSZ, SIG_IGN);
      const std::string message = common::ReplaceFile(target, fresh);
      _exit(message.find("error writing " + target.string()) == 0 ? 3 : 4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (killed) {
      ASSERT_TRUE(WIFSIGNALED(status));
      EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
    } else {
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_EQ(WEXITSTATUS(status), 3);
    }
    EXPECT_EQ(ReadAll(target), old);
    std::vector<std::string> names = Names();
    if (killed) {
      // The killed writer leaves its hidden new file behind, never the final name torn.
      ASSERT_EQ(names.size(), 2u);
      EXPECT_EQ(names[0].rfind(".visual_1.tmp.", 0), 0u);
      fs::remove(dir_ / names[0]);
    } else {
      EXPECT_EQ(names, std::vector<std::string>{"visual_1.tmp"});
    }
  }
}

}  // namespace
