// Whole runs of the program without load stages: start-up clean-up, console messages in
// order, the run log, the grid file and the end of run.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kestriva/model/data_ini.h"
#include "kestriva/model/gen_grid.h"
#include "test_input_support.h"

namespace {

namespace fs = std::filesystem;
using kestriva_test::InpDat;
using kestriva_test::ReadFile;
using kestriva_test::SplitLines;
using kestriva_test::TempDir;
using kestriva_test::WriteFile;

const char* const kAsterisks = " *********************************************** ";

TEST(DriverRun, NoLoadStageIsAWholeRun) {
  TempDir dir;
  InpDat().Write(dir / "inp.dat");
  const auto run = kestriva_test::RunProgram(dir.path());
  EXPECT_EQ(run.status, 0);
  const std::vector<std::string> expected = {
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
      " KESTRIVA END",
      " Press Enter",
  };
  EXPECT_EQ(SplitLines(run.output), expected);

  const std::string log = ReadFile(dir / "log.txt");
  const auto lines = SplitLines(log);
  ASSERT_EQ(lines.size(), 6u) << log;
  EXPECT_EQ(lines[0], kAsterisks);
  EXPECT_EQ(lines[1], "          Testing of  multi layers materials     ");
  EXPECT_EQ(lines[1].size(), 49u);
  EXPECT_EQ(lines[3], kAsterisks);
  EXPECT_EQ(lines[4], "  dH,        Load,mN        mStress,MPa  F,mm2 ");
  EXPECT_EQ(lines[5], kAsterisks);
  EXPECT_EQ(log.back(), '\n');
  EXPECT_EQ(SplitLines(ReadFile(dir / "gr2d.txt")).size(), 5u + 84u + 65u);
}

// A run description that passes every check (a hardening line may fall at any slope) but whose
// material gives a singular system in the first step: the stop names the stage and the step,
// and the log and the result and scratch files of the earlier run are all still there.
TEST(DriverRun, StopInTheFirstStepKeepsTheEarlierRun) {
  TempDir dir;
  InpDat()
      .Set(24, "-1e300  sig2")
      .Set(33, "2 3 2")
      .Set(34, "0.003")
      .Set(35, "-0.001")
      .Write(dir / "inp.dat");
  WriteFile(dir / "log.txt", "log of an earlier run\n");
  for (const char* name : {"visual_1.tmp", "visual_2.tmp", "123456.tmp"}) {
    WriteFile(dir / name, "earlier\n");
  }
  const auto run = kestriva_test::RunProgram(dir.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.output.find("\nPIVOT=0\n stopped in load stage 1 of 2, step 1 (dLoad 0.003 mm)\n"),
            std::string::npos)
      << run.output;
  EXPECT_EQ(run.output.find("\n Solver ...... OK"), std::string::npos) << run.output;
  EXPECT_EQ(ReadFile(dir / "log.txt"), "log of an earlier run\n");
  for (const char* name : {"visual_1.tmp", "visual_2.tmp", "123456.tmp"}) {
    EXPECT_EQ(ReadFile(dir / name), "earlier\n") << name;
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
  InpDat().Write(dir / "inp.dat");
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
  for (const char* gone : {"visual_1.tmp", "visual_50.tmp", "visual.tmp", "123456.tmp"}) {
    EXPECT_FALSE(fs::exists(dir / gone)) << gone;
  }
  for (const char* kept : {"x.tmp/inner.tmp", ".hidden.tmp", "readonly.tmp", "notes.tmp.txt"}) {
    EXPECT_TRUE(fs::exists(dir / kept)) << kept;
  }
  EXPECT_TRUE(fs::is_symlink(dir / "link.tmp"));
  EXPECT_TRUE(fs::is_symlink(dir / "linkdir.tmp"));
  EXPECT_EQ(ReadFile(outside / "target.tmp"), "outside the directory\n");
  const auto lines = SplitLines(ReadFile(dir / "log.txt"));
  ASSERT_EQ(lines.size(), 6u);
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
