// Whole runs of the program: start-up clean-up, console messages in order, the run log, the
// grid file, the end of run, and stops before and within the first step.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "kestriva/analysis/el_data_ini_solver.h"
#include "kestriva/driver/load_stages.h"
#include "kestriva/driver/run_files.h"
#include "kestriva/model/data_ini.h"
#include "kestriva/model/element_data_ini.h"
#include "kestriva/model/gen_grid.h"
#include "kestriva/model/grid_adapt.h"
#include "progon/sparse_solver.h"
#include "test_input_support.h"

namespace {

namespace fs = std::filesystem;
using kestriva_test::InpDat;
using kestriva_test::ReadFile;
using kestriva_test::SplitLines;
using kestriva_test::TempDir;
using kestriva_test::WriteFile;

const char* const kAsterisks = " *********************************************** ";

TEST(DriverRun, OneStepRunMessagesLogAndGrid) {
  TempDir dir;
  InpDat().Set(33, "1 1 2").Write(dir / "inp.dat");
  const auto run = kestriva_test::RunProgram(dir.path());
  EXPECT_EQ(run.status, 0);
  const std::vector<std::string> start = {
      " KESTRIVA Start...",
      " DataIni ...... OK",
      " GenGrid ...... OK",
      " nodes = 84",
      " elements = 65",
      " Npov = 36",
      " Xmax = 1.5",
      " Xmin = 0",
      " Ymax = 0.009",
      " Ymin = 0",
      " GridAdapt ...... OK",
      " WriteGr2d ...... OK",
      " ELEMENT_DATA_INI ...... OK",
      " ELDataIniSolver ...... OK",
      " Load 1",
  };
  const auto output = SplitLines(run.output);
  ASSERT_GT(output.size(), start.size() + 2);
  EXPECT_EQ(std::vector<std::string>(output.begin(), output.begin() + long(start.size())), start);
  EXPECT_EQ(output[output.size() - 2], " KESTRIVA END");
  EXPECT_EQ(output.back(), " Press Enter");

  const std::string log = ReadFile(dir / "log.txt");
  auto lines = SplitLines(log);
  std::erase_if(lines, [](const std::string& line) { return line.starts_with(" #"); });
  ASSERT_EQ(lines.size(), 7u) << log;  // banner, header, one step, closing line
  EXPECT_EQ(lines[0], kAsterisks);
  EXPECT_EQ(lines[1], "          Testing of  multi layers materials     ");
  EXPECT_EQ(lines[1].size(), 49u);
  EXPECT_EQ(lines[3], kAsterisks);
  EXPECT_EQ(lines[4], "  dH,        Load,mN        mStress,MPa  F,mm2 ");
  EXPECT_EQ(lines[6], kAsterisks);
  EXPECT_EQ(log.back(), '\n');
  EXPECT_EQ(SplitLines(ReadFile(dir / "gr2d.txt")).size(), 5u + 84u + 65u);
}

// The grid file goes with the other result files: a run that stops when it replaces them (here
// a read-only grid file of the earlier run, which is kept) leaves the earlier set whole, never
// the grid of one run beside the log of another.
TEST(DriverRun, StopBeforeTheFirstResultsKeepsTheEarlierSetWhole) {
  TempDir dir;
  InpDat().Set(33, "2 3 2").Set(34, "0.003").Set(35, "-0.001").Write(dir / "inp.dat");
  WriteFile(dir / "log.txt", "log of an earlier run\n");
  WriteFile(dir / "gr2d.txt", "grid of an earlier run\n");
  fs::permissions(dir / "gr2d.txt", fs::perms::owner_read | fs::perms::group_read);
  for (const char* name : {"visual_1.tmp", "visual_2.tmp", "123456.tmp"}) {
    WriteFile(dir / name, "earlier\n");
  }
  const auto run = kestriva_test::RunProgram(dir.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.output.find("gr2d.txt"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find(" stopped in load stage 1 of 2, step 1 (dLoad 0.003 mm)"),
            std::string::npos)
      << run.output;
  EXPECT_EQ(ReadFile(dir / "log.txt"), "log of an earlier run\n");
  EXPECT_EQ(ReadFile(dir / "gr2d.txt"), "grid of an earlier run\n");
  for (const char* name : {"visual_1.tmp", "visual_2.tmp", "123456.tmp"}) {
    EXPECT_EQ(ReadFile(dir / name), "earlier\n") << name;
  }
}

// Runs the load stages of a model without stiffness (moduli of 0, which no accepted run
// description gives), with the console on standard error for the death test.
void RunStiffnessless(const TempDir& dir, bool sparse) {
  std::fflush(stdout);
  dup2(STDERR_FILENO, STDOUT_FILENO);
  fs::current_path(dir.path());
  kestriva::Model m;
  kestriva::DataIni(m);
  kestriva::GenGrid(m);
  kestriva::GridAdapt(m);
  kestriva::ELEMENT_DATA_INI(m);
  kestriva::ELDataIniSolver(m);
  for (std::int32_t k = 1; k <= 2; ++k) m.mat(k).E = m.mat(k).Et = 0.0;
  if (sparse) m.sparse = std::make_shared<progon::SparseSolver>(progon::Factorisation::kCholesky);
  kestriva::RunFiles files;
  kestriva::RunLoadStages(m, files);
}

// A model without stiffness has a zero pivot in its first solution: the stop names the stage,
// the step and the material and geometry values it most likely comes from, and no file of the
// run is written. Under the sparse back end CHOLMOD finds the matrix not positive definite (or
// singular) and the stop names the equation as well.
TEST(DriverRun, ZeroPivotNamesTheStepAndTheLikelyValues) {
  const struct {
    bool sparse;
    const char* message;
  } cases[] = {
      {false,
       "PIVOT=0\n stopped in load stage 1 of 2, step 1 \\(dLoad 0.003 mm\\); a zero pivot or a "
       "nearly singular system here "
       "most likely comes from the material values E1 = 0 MPa, Et1 = 0 MPa, E2 = 0 MPa, Et2 = 0 "
       "MPa \\(moduli far apart or a falling hardening line .*\\), geometry hLayer1 = 0.001 mm, "
       "hLayer2 = 0.002 mm, Width = 1 mm \\(flat elements\\), alpha = 70.3 degrees\n"},
      {true,
       "progon \\(sparse, CHOLMOD\\): the matrix is (not positive definite|singular)[^\n]* "
       "equation [0-9]+ \\(unknown [12] of node [0-9]+\\): a part of the grid that nothing "
       "holds, or a zero or negative modulus or viscosity\n stopped in load stage 1 of 2, step 1 "
       "\\(dLoad 0.003 mm\\); a zero pivot or a nearly singular system here most likely comes from "
       "the "
       "material values E1 "
       "= 0 MPa"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    InpDat().Set(33, "2 3 2").Set(34, "0.003").Set(35, "-0.001").Write(dir / "inp.dat");
    EXPECT_EXIT(RunStiffnessless(dir, c.sparse), ::testing::ExitedWithCode(1), c.message);
    EXPECT_FALSE(fs::exists(dir / "log.txt"));
    EXPECT_FALSE(fs::exists(dir / "gr2d.txt"));
  }
}

// Once the first step is solved the earlier files go: a stop in a later step leaves the new
// log with the lines of the steps before it.
TEST(DriverRun, FirstResultsReplaceTheEarlierRun) {
  TempDir dir;
  InpDat().Set(33, "1 2 2").Set(34, "0.002").Write(dir / "inp.dat");
  WriteFile(dir / "log.txt", "log of an earlier run\n");
  WriteFile(dir / "visual_7.tmp", "earlier\n");
  const auto run = kestriva_test::RunProgram(dir.path());
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_FALSE(fs::exists(dir / "visual_7.tmp"));
  EXPECT_TRUE(fs::exists(dir / "visual_1.tmp"));
  // Marker lines of unsettled steps (" # ...") are not rows of the log.
  auto lines = SplitLines(ReadFile(dir / "log.txt"));
  std::erase_if(lines, [](const std::string& line) { return line.starts_with(" #"); });
  ASSERT_EQ(lines.size(), 8u);  // banner, header, two steps, closing line
  EXPECT_EQ(lines[0], kAsterisks);
}

TEST(DriverRun, StartUpDeletesOnlyPlainTmpFilesAndReplacesTheLog) {
  TempDir dir, outside;
  InpDat().Set(33, "1 1 2").Write(dir / "inp.dat");
  WriteFile(dir / "log.txt", "log of an earlier run\nwith a second line\n");
  for (const char* name : {"visual_1.tmp", "visual_50.tmp", "visual.tmp", "123456.tmp"}) {
    WriteFile(dir / name, "old\n");
  }
  fs::create_directory(dir / "x.tmp");
  WriteFile(dir / "x.tmp" / "inner.tmp", "inside a directory\n");
  WriteFile(dir / ".hidden.tmp", "hidden\n");
  WriteFile(dir / "readonly.tmp", "read-only\n");
  fs::permissions(dir / "readonly.tmp", fs::perms::owner_read | fs::perms::group_read);
  WriteFile(dir / "notes.tmp.txt", "not a tmp file\n");
  WriteFile(outside / "target.tmp", "outside the directory\n");
  fs::create_symlink(outside / "target.tmp", dir / "link.tmp");
  fs::create_directory_symlink(outside.path(), dir / "linkdir.tmp");

  const auto run = kestriva_test::RunProgram(dir.path());
  EXPECT_EQ(run.status, 0);
  for (const char* gone : {"visual_50.tmp", "visual.tmp", "123456.tmp"}) {
    EXPECT_FALSE(fs::exists(dir / gone)) << gone;
  }
  EXPECT_NE(ReadFile(dir / "visual_1.tmp"), "old\n");  // the result of this run's stage
  for (const char* kept : {"x.tmp/inner.tmp", ".hidden.tmp", "readonly.tmp", "notes.tmp.txt"}) {
    EXPECT_TRUE(fs::exists(dir / kept)) << kept;
  }
  EXPECT_TRUE(fs::is_symlink(dir / "link.tmp"));
  EXPECT_TRUE(fs::is_symlink(dir / "linkdir.tmp"));
  EXPECT_EQ(ReadFile(outside / "target.tmp"), "outside the directory\n");
  auto lines = SplitLines(ReadFile(dir / "log.txt"));
  std::erase_if(lines, [](const std::string& line) { return line.starts_with(" #"); });
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0], kAsterisks);
}

// The shipped example is a valid run description whose grid can be built.
TEST(DriverRun, ShippedExampleReadsAndGrids) {
  kestriva::Model m;
  kestriva::DataIni(m, fs::path(KESTRIVA_SOURCE_DIR) / "examples/indentation/inp.dat");
  kestriva::GenGrid(m);
  EXPECT_GT(m.nn, 0);
  EXPECT_GE(m.nLoad, 1);
}

}  // namespace
