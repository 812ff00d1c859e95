#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/fatal.h"
#include "problem_builders.h"
#include "progon/progon.h"
#include "progon/progon_internal.h"

namespace {

using progon_test::MeshProblem;

class ScratchFileTest : public progon_test::TempDirTest {
 protected:
  // Solves m with the given memory budget; during every element call records which scratch
  // files (named HHMMSS.tmp) the working directory holds and their sizes.
  std::vector<double> solve(MeshProblem& m, std::int64_t memlim) {
    seen_.clear();
    const progon::ElementRoutine inner = m.routine();
    progon::Problem problem = m.problem(memlim);
    progon::progon(
        problem, [&](std::int32_t e, std::span<double> est, std::span<double> r, std::int32_t ncn) {
          for (const std::string& name : filesHere()) {
            EXPECT_TRUE(progon_test::isScratchName(name)) << name;
            seen_.push_back(std::filesystem::file_size(name));
          }
          if (filesHere().empty()) seen_.push_back(-1);
          inner(e, est, r, ncn);
        });
    return m.vpValueSlv;
  }

  progon::Sizes sizes(MeshProblem& m, std::int64_t memlim) {
    progon::Problem problem = m.problem(memlim);
    progon::MarkLastNodes(problem);
    const progon::Sizes s = progon::ProgonSize(problem, 1, memlim);
    for (auto& n : m.elnod) n = std::abs(n);
    return s;
  }

  std::vector<std::int64_t> seen_;  // per element call: scratch file size, or -1 for none
};

// Checks record irec of the scratch file: nistor integers, nastor floats, nusedi, nblkeq; the
// equations of the block end with trailers (ieq, pc, n) and the pivot coefficients are 1.
void expectRecordLayout(const std::string& name, std::int32_t irec, const progon::Sizes& s,
                        std::int32_t neq) {
  const std::int64_t reclen = 8 * (std::int64_t{s.nistor} + s.nastor + 1) + 8;
  std::ifstream file(name, std::ios::binary);
  file.seekg((irec - 1) * reclen);
  std::vector<std::int32_t> istor(static_cast<std::size_t>(s.nistor));
  std::vector<float> astor(static_cast<std::size_t>(s.nastor));
  std::int32_t nusedi = 0, nblkeq = 0;
  file.read(reinterpret_cast<char*>(istor.data()), 4 * std::streamsize{s.nistor});
  file.read(reinterpret_cast<char*>(astor.data()), 4 * std::streamsize{s.nastor});
  file.read(reinterpret_cast<char*>(&nusedi), 4);
  file.read(reinterpret_cast<char*>(&nblkeq), 4);
  ASSERT_TRUE(file);
  ASSERT_GT(nblkeq, 0);
  ASSERT_LE(nusedi, s.nistor);
  std::int32_t nuseda = nusedi - 3 * nblkeq;
  for (std::int32_t k = 0; k < nblkeq; ++k) {  // from the last equation of the block back
    const std::int32_t n = istor[nusedi - 1], pc = istor[nusedi - 2], ieq = istor[nusedi - 3];
    ASSERT_TRUE(n >= 1 && n <= s.nfront && pc >= 1 && pc <= n && ieq >= 1 && ieq <= neq);
    nusedi -= n + 3;
    nuseda -= n;
    ASSERT_GE(nuseda, 0);
    EXPECT_EQ(astor[static_cast<std::size_t>(nuseda + pc - 1)], 1.0f);
  }
  EXPECT_EQ(nusedi, 0);
  EXPECT_EQ(nuseda, 0);
}

TEST_F(ScratchFileTest, SeveralBlocksGiveTheInMemorySolution) {
  MeshProblem m = progon_test::quadGrid(8, 6);
  progon_test::fillRandomElements(m, false, 32);
  const std::int64_t memlim = 3000;
  const progon::Sizes s = sizes(m, memlim);
  ASSERT_GE(s.nspill, 3);
  const std::vector<double> inMemory = solve(m, progon::kDefaultMemlim);
  EXPECT_EQ(seen_, std::vector<std::int64_t>(static_cast<std::size_t>(m.nel), -1));
  const std::vector<double> spilled = solve(m, memlim);
  EXPECT_EQ(spilled, inMemory);  // the same arithmetic, the store only went through the file
  // The file is there from the first element on, and grows by whole records.
  const std::int64_t reclen = 8 * (std::int64_t{s.nistor} + s.nastor + 1) + 8;
  ASSERT_EQ(seen_.size(), static_cast<std::size_t>(m.nel));
  for (const std::int64_t size : seen_) {
    EXPECT_GE(size, 0);
    EXPECT_EQ(size % reclen, 0);
  }
  EXPECT_GE(seen_.back(), 2 * reclen);
  // Keep the file of a stopped solve to look at its records.
  EXPECT_EXIT(
      {
        progon::Problem problem = m.problem(memlim);
        progon::progon(problem, [&](std::int32_t e, std::span<double> est, std::span<double> r,
                                    std::int32_t ncn) {
          if (e == m.nel) common::fatalStop("");
          m.routine()(e, est, r, ncn);
        });
      },
      ::testing::ExitedWithCode(1), "");
  ASSERT_EQ(filesHere().size(), 1u);
  const std::string name = filesHere().front();
  const auto records = static_cast<std::int32_t>(std::filesystem::file_size(name) / reclen);
  ASSERT_GE(records, 2);
  for (std::int32_t irec = 1; irec <= records; ++irec) expectRecordLayout(name, irec, s, m.neq());
  std::filesystem::remove(name);
  EXPECT_TRUE(filesHere().empty());  // removed after the solve
}

TEST_F(ScratchFileTest, OneWrittenRecordIsReadBack) {
  MeshProblem m = progon_test::twoQuadStrip();  // sizes worked by hand in the sizing tests
  progon_test::fillRandomElements(m, true, 33);
  ASSERT_EQ(sizes(m, 300).nspill, 1);
  const std::vector<double> reference = progon_test::denseSolve(m);
  const std::vector<double> x = solve(m, 300);
  EXPECT_LT(progon_test::relativeError(x, reference), 1e-5);
  EXPECT_EQ(x, solve(m, progon::kDefaultMemlim));
  EXPECT_TRUE(filesHere().empty());
}

TEST_F(ScratchFileTest, SaddlePointProblemThroughTheFile) {
  MeshProblem m = progon_test::triangleGrid(4, 3);
  progon_test::shuffleElements(m, 34);
  progon_test::fillRandomElements(m, true, 35);
  const std::int64_t memlim = 20000;
  ASSERT_GE(sizes(m, memlim).nspill, 2);
  const std::vector<double> reference = progon_test::denseSolve(m);
  EXPECT_LT(progon_test::relativeError(solve(m, memlim), reference), 5e-5);
  EXPECT_TRUE(filesHere().empty());
}

std::string contents(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Files of the user and links under the names a solve could pick (this second and the next few,
// the next counts of this process) are neither used, changed nor deleted.
TEST_F(ScratchFileTest, NamesTakenByOthersAreLeftAlone) {
  MeshProblem m = progon_test::quadGrid(8, 6);
  progon_test::fillRandomElements(m, false, 36);
  const std::int64_t memlim = 3000;
  ASSERT_GE(sizes(m, memlim).nspill, 2);
  const std::vector<double> inMemory = solve(m, progon::kDefaultMemlim);
  std::ofstream("victim.dat") << "the user's data";
  // ScratchName gives HHMMSS_<pid>_<n>.tmp; the next solve takes a later n.
  const std::string probe = progon::ScratchName();
  const std::string pid = probe.substr(6, probe.rfind('_') - 6);
  const int next = std::stoi(probe.substr(probe.rfind('_') + 1)) + 1;
  const std::int64_t now = std::time(nullptr);
  std::vector<std::pair<std::string, bool>> planted;  // name, link or not
  for (std::int64_t t = now; t < now + 4; ++t) {
    std::tm local{};
    const std::time_t when = t;
    localtime_r(&when, &local);
    const std::string hhmmss =
        progon::ScratchNameAt(local.tm_hour, local.tm_min, local.tm_sec).substr(0, 6);
    for (int n = next; n < next + 6; ++n) {
      const std::string name = hhmmss + "_" + pid + "_" + std::to_string(n) + ".tmp";
      const bool link = n % 2 == 1;
      if (link) {
        std::filesystem::create_symlink("victim.dat", name);
      } else {
        std::ofstream(name) << "read-only file " << name;
        std::filesystem::permissions(name, std::filesystem::perms::owner_read);
      }
      planted.emplace_back(name, link);
    }
  }
  const auto sorted = [](std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
  };
  const std::vector<std::string> before = sorted(filesHere());
  seen_.clear();
  const progon::ElementRoutine inner = m.routine();
  progon::Problem problem = m.problem(memlim);
  std::string used;
  progon::progon(problem, [&](std::int32_t e, std::span<double> est, std::span<double> r,
                              std::int32_t ncn) {
    for (const std::string& name : filesHere()) {
      if (std::find(before.begin(), before.end(), name) == before.end()) used = name;
    }
    inner(e, est, r, ncn);
  });
  EXPECT_EQ(m.vpValueSlv, inMemory);
  EXPECT_TRUE(progon_test::isScratchName(used)) << used;
  EXPECT_EQ(sorted(filesHere()), before);  // its own file is gone, every other file is there
  EXPECT_EQ(contents("victim.dat"), "the user's data");
  for (const auto& [name, link] : planted) {
    EXPECT_EQ(std::filesystem::is_symlink(name), link) << name;
    if (!link) {
      EXPECT_EQ(contents(name), "read-only file " + name);
    }
  }
}

// Two processes that spill in the same directory at the same time keep their scratch files
// apart: each gets the solution of its own problem.
TEST_F(ScratchFileTest, TwoProcessesInOneDirectoryGetTheirOwnSolutions) {
  std::vector<MeshProblem> problems;
  std::vector<std::vector<double>> references;
  for (std::uint32_t seed : {37u, 38u}) {
    problems.push_back(progon_test::quadGrid(8, 6));
    progon_test::fillRandomElements(problems.back(), false, seed);
    ASSERT_GE(sizes(problems.back(), 3000).nspill, 3);
    references.push_back(solve(problems.back(), progon::kDefaultMemlim));
  }
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  std::vector<pid_t> children;
  for (std::size_t k = 0; k < problems.size(); ++k) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(go[1]);
      char start = 0;
      if (read(go[0], &start, 1) < 0) _exit(2);  // both start together, in the same second
      for (int round = 0; round < 50; ++round) {
        MeshProblem& m = problems[k];
        progon::Problem problem = m.problem(3000);
        progon::progon(problem, m.routine());
        if (m.vpValueSlv != references[k]) _exit(1);
      }
      _exit(0);
    }
    children.push_back(child);
  }
  close(go[0]);
  close(go[1]);  // end of file releases both children at once
  for (const pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  }
  EXPECT_TRUE(filesHere().empty());
}

}  // namespace
