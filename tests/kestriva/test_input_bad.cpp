// Bad run descriptions: the program stops with a message naming "inp.dat", the line and what
// was expected, exits with a non-zero status, and leaves the files of an earlier run alone.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "test_input_support.h"

namespace {

using kestriva_test::InpDat;
using kestriva_test::ReadFile;
using kestriva_test::TempDir;
using kestriva_test::WriteFile;

struct BadInput {
  // Also becomes the last part of the gtest name, so it must be unique in the table and made of
  // letters and digits; a blank or a hyphen would be refused when the tests are registered.
  const char* name;
  std::vector<std::pair<std::size_t, std::string>> edits;  // line number, new text
  // Only a number below the current line count shortens the description. A larger one would append
  // empty lines, because it goes straight to resize, and 0 cannot stand for an empty file.
  std::size_t keepLines;                                   // 0: keep all lines
  // Searched for as a substring of the standard output, so a row may stop early.
  // HardeningSlopeOfNoSolid ends before the slope itself: eps2 - eps1 is there about 1e-18, and
  // the digits of the quotient hang on rounding. ContactRadiusBeyondWidth likewise gives only the
  // first digits of the radius.
  std::string message;
  // Empty unless a row needs options, so the other rows can leave it out. RunProgram puts each
  // option in single quotes for the shell, so an option must not contain a single quote itself.
  std::vector<std::string> args = {};  // options of the run
};

const BadInput kBadInputs[] = {
    {"EndsInComments", {}, 2, "inp.dat ends after line 2: line 3 should hold a comment"},
    {"EndsBeforeValue",
     {},
     20,
     "inp.dat ends after line 20: line 21 should hold a real number (material 1 eps1)"},
    {"EndsInStageTable",
     {{33, "3 10 2"}, {34, "0.1"}},
     34,
     "inp.dat ends after line 34: line 35 should hold a real number (dLoad of load stage 2)"},
    {"WordForReal",
     {{4, "abc 0.001"}},
     0,
     "inp.dat, line 4: expected a real number (hLayer1), found \"abc\""},
    {"RealForInteger",
     {{6, "3.0"}},
     0,
     "inp.dat, line 6: expected an integer (nPeriod), found \"3.0\""},
    {"EmptyValueLine",
     {{7, ""}},
     0,
     "inp.dat, line 7: expected a real number (Width), found an empty line"},
    {"GluedComment",
     {{12, "0.5fineFrac"}},
     0,
     "inp.dat, line 12: expected a real number (fineFrac)"},
    {"TwoStageCounts",
     {{33, "3 10"}},
     0,
     "inp.dat, line 33: expected three integers (nLoad, nStep, kUnload), found 2 value(s)"},
    {"RealStageCount", {{33, "1 10.0 2"}}, 0, "inp.dat, line 33: expected three integers"},
    {"BadStageDepth",
     {{33, "1 10 2"}, {34, "x"}},
     0,
     "inp.dat, line 34: expected a real number (dLoad of load stage 1), found \"x\""},
    {"TooManyStages", {{33, "51 10 2"}}, 0, "inp.dat, line 33: nLoad = 51, expected 1 .. 50"},
    {"NegativeStages", {{33, "-1 10 2"}}, 0, "inp.dat, line 33: nLoad = -1, expected 1 .. 50"},
    {"NegativeSteps", {{33, "1 -10 2"}}, 0, "inp.dat, line 33: nStep = -10, expected at least 1"},
    {"NegativeUnloadFactor",
     {{33, "1 10 -2"}},
     0,
     "inp.dat, line 33: kUnload = -2, expected at least 0"},
    {"UnloadStepsBeyond32Bits",
     {{33, "1 100000 100000"}},
     0,
     "inp.dat, line 33: kUnload * nStep = 10000000000, too many unloading steps"},
    {"OnePeriod", {{6, "1"}}, 0, "inp.dat, line 6: nPeriod = 1, expected at least 2"},
    {"ThinLayer1Mesh", {{8, "1"}}, 0, "inp.dat, line 8: nyLayer1 = 1, expected at least 2"},
    {"ThinLayer2Mesh", {{9, "1"}}, 0, "inp.dat, line 9: nyLayer2 = 1, expected at least 2"},
    {"OneFineColumn", {{11, "1"}}, 0, "inp.dat, line 11: nxFine = 1, expected at least 2"},
    {"NoCoarseColumn",
     {{10, "3"}},
     0,
     "inp.dat, line 11: nx = 3 and nxFine = 2, expected nx >= nxFine + 2"},
    {"ZeroWidth", {{7, "0"}}, 0, "inp.dat, line 7: Width = 0, expected a positive value"},
    {"SpecimenOfAstronomicWidth",
     {{7, "1e300"}},
     0,
     "inp.dat, line 7: Width = 1e+300 mm, expected a length between 1e-09 and 1000 mm"},
    {"SublayerBelowResolution",
     {{5, "1e-10"}},
     0,
     "inp.dat, line 5: hLayer2 = 1e-10 mm, expected a length between 1e-09 and 1000 mm"},
    {"SublayerOfAKilometre", {{4, "1e6"}}, 0, "inp.dat, line 4: hLayer1 = 1000000 mm, expected"},
    {"NotANumber",
     {{7, "nan"}},
     0,
     "inp.dat, line 7: expected a real number (Width), found \"nan\""},
    {"Infinity", {{22, "inf"}}, 0, "inp.dat, line 22: expected a real number (material 1 sig1)"},
    {"BeyondDoubleRange",
     {{22, "1e400"}},
     0,
     "inp.dat, line 22: expected a real number (material 1 sig1), found \"1e400\""},
    {"FlatCone",
     {{16, "90"}},
     0,
     "inp.dat, line 16: alpha = 90 degrees, expected a cone half-angle strictly between 0 and 90 "
     "degrees"},
    {"NeedleCone", {{16, "0"}}, 0, "inp.dat, line 16: alpha = 0 degrees, expected a cone"},
    {"NegativeCone", {{16, "-70.3"}}, 0, "inp.dat, line 16: alpha = -70.3 degrees, expected"},
    {"ConeOfManyTurns", {{16, "1e12"}}, 0, "inp.dat, line 16: alpha = 1000000000000 degrees"},
    {"SubnormalYieldStrain",
     {{21, "1e-310"}},
     0,
     "inp.dat, line 21: material 1 eps1 = 9.99999999999997e-311, expected a positive yield "
     "strain of at least "
     "2.2250738585072e-308"},
    {"SubnormalYieldStress2",
     {{28, "4e-320"}},
     0,
     "inp.dat, line 28: material 2 sig1 = 3.99995546873073e-320, expected a positive yield stress"},
    {"ModulusOverflows",
     {{21, "1e-10"}, {22, "1e300"}},
     0,
     "inp.dat, line 22: material 1 E = sig1/eps1 = inf MPa, expected a Young's modulus of a "
     "solid, 0.001 .. 10000000 MPa"},
    {"HardeningSlopeOfNoSolid",
     {{23, "0.002000000000000001"}, {24, "400"}},
     0,
     "inp.dat, line 24: material 1 Et = (sig2 - sig1)/(eps2 - eps1) = "},
    {"DepthOfAKilometre",
     {{33, "1 10 2"}, {34, "1e3"}},
     0,
     "inp.dat, line 34: dLoad of load stage 1 = 1000 mm, expected a depth change below 1000 mm "
     "in magnitude"},
    {"AstronomicUnloading",
     {{33, "2 10 2"}, {34, "0.001"}, {35, "-1e300"}},
     0,
     "inp.dat, line 35: dLoad of load stage 2 = -1e+300 mm, expected a depth change below"},
    {"OverlongLine",
     {{9, "3 " + std::string(5000, 'x')}},
     0,
     "inp.dat, line 9: the line is 4096 characters long or longer: not a line of a run "
     "description"},
    {"NegativeLayer1",
     {{4, "-0.001"}},
     0,
     "inp.dat, line 4: hLayer1 = -0.001, expected a positive value"},
    {"ZeroLayer2", {{5, "0.0"}}, 0, "inp.dat, line 5: hLayer2 = 0, expected a positive value"},
    {"FineFracZero",
     {{12, "0"}},
     0,
     "inp.dat, line 12: fineFrac = 0, expected a value between 0 and 1"},
    {"FineFracOne", {{12, "1.0"}}, 0, "inp.dat, line 12: fineFrac = 1, expected a value between"},
    {"GradingFoldsTowardsTheAxis",
     {{14, "-0.5"}},
     0,
     "inp.dat, line 14: adaptK = -0.5, expected a value between -0.5 and 0.25 (the grading "
     "would fold the grid columns over each other)"},
    {"GradingFoldsOutwards", {{14, "0.25"}}, 0, "inp.dat, line 14: adaptK = 0.25, expected"},
    {"IncompressibleMaterial1",
     {{20, "0.5"}},
     0,
     "inp.dat, line 20: material 1 nu = 0.5, expected a Poisson's ratio of a solid, -0.5 .. "
     "0.4999"},
    {"PoissonBelowMinusOne2", {{26, "-1"}}, 0, "inp.dat, line 26: material 2 nu = -1, expected"},
    // Poisson's ratios at the ends of the range of solids: the moduli terms 1 + nu and 1 - 2 nu
    // vanish, and the solution with them is rounding noise (or no pivot is left).
    {"PoissonNearMinusOne",
     {{20, "-0.9999999999"}},
     0,
     "inp.dat, line 20: material 1 nu = -0.9999999999, expected a Poisson's ratio of a solid, "
     "-0.5 .. 0.4999"},
    {"PoissonNearOneHalf",
     {{26, "0.4999999999999"}},
     0,
     "inp.dat, line 26: material 2 nu = 0.4999999999999, expected a Poisson's ratio of a "
     "solid"},
    {"ZeroYieldStress2",
     {{28, "0"}},
     0,
     "inp.dat, line 28: material 2 sig1 = 0, expected a positive yield stress"},
    {"ZeroYieldStrain1",
     {{21, "0.0"}},
     0,
     "inp.dat, line 21: material 1 eps1 = 0, expected a positive yield strain"},
    {"FlatHardening1",
     {{23, "0.002"}},
     0,
     "inp.dat, line 23: material 1 eps2 = 0.002, expected a strain above eps1 = 0.002"},
    {"NegativeYieldStrain2", {{27, "-0.01"}}, 0, "inp.dat, line 27: material 2 eps1 = -0.01"},
    {"BackwardHardening2", {{29, "0.005"}}, 0, "inp.dat, line 29: material 2 eps2 = 0.005"},
    // Values no solid has: moduli, strains and the hardening line.
    {"YieldStrainOfAHundredPercent",
     {{21, "1.0"}},
     0,
     "inp.dat, line 21: material 1 eps1 = 1, expected a yield strain below 1"},
    {"AstronomicYieldStress",
     {{22, "1e300"}},
     0,
     "inp.dat, line 22: material 1 E = sig1/eps1 = 5e+302 MPa, expected a Young's modulus of a "
     "solid, 0.001 .. 10000000 MPa"},
    {"VanishingYieldStress",
     {{22, "1e-300"}},
     0,
     "inp.dat, line 22: material 1 E = sig1/eps1 = 5e-298 MPa, expected a Young's modulus"},
    {"VanishingYieldStrain2",
     {{27, "1e-300"}},
     0,
     "inp.dat, line 28: material 2 E = sig1/eps1 = 4e+303 MPa, expected a Young's modulus"},
    {"GelModulus", {{22, "1e-6"}}, 0, "inp.dat, line 22: material 1 E = sig1/eps1 = 0.0005 MPa"},
    {"AstronomicHardeningStress",
     {{24, "1e300"}},
     0,
     "inp.dat, line 24: material 1 sig2 = 1e+300 MPa, expected a stress of a solid, 0.001 .. "
     "10000000 MPa"},
    {"SteepHardening",
     {{21, "0.5"}, {23, "0.75"}, {24, "5000200"}},
     0,
     "inp.dat, line 24: material 1 Et = (sig2 - sig1)/(eps2 - eps1) = 20000000 MPa, "
     "expected a hardening slope of a solid, -10000000 .. 10000000 MPa"},
    {"VanishingHardeningStress",
     {{24, "1e-300"}},
     0,
     "inp.dat, line 24: material 1 sig2 = 1e-300 MPa, expected a stress of a solid, 0.001 .. "
     "10000000 MPa"},
    {"NegativeHardeningStress",
     {{30, "-5000"}},
     0,
     "inp.dat, line 30: material 2 sig2 = -5000 MPa, expected a stress of a solid"},
    {"HardeningStrainBeyondTen",
     {{29, "20"}},
     0,
     "inp.dat, line 29: material 2 eps2 = 20, expected the strain of a point of the hardening "
     "line below 10"},
    // Cones the contact rules cannot resolve.
    {"NeedleLikeCone",
     {{16, "0.001"}},
     0,
     "inp.dat, line 16: alpha = 0.001 degrees, expected a cone half-angle of at least 30 degrees"},
    {"SteepCone", {{16, "29.9"}}, 0, "inp.dat, line 16: alpha = 29.9 degrees, expected a cone"},
    // Schedules that make no step or unload before anything is loaded.
    {"NoLoadStage",
     {{33, "0 10 2"}},
     0,
     "inp.dat, line 33: nLoad = 0, expected 1 .. 50 load stages (a run without a stage makes no "
     "step)"},
    {"NoStep",
     {{33, "1 0 2"}},
     0,
     "inp.dat, line 33: nStep = 0, expected at least 1 (a run without steps makes no step)"},
    {"FirstStageUnloads",
     {{33, "2 10 2"}, {34, "-0.001"}, {35, "0.001"}},
     0,
     "inp.dat, line 34: dLoad of load stage 1 = -0.001 mm, expected a positive depth change: "
     "the first stage must load the specimen"},
    // Stages that do not alternate loading and unloading, as the reload rule assumes.
    {"ReloadAfterLoading",
     {{33, "3 10 2"}, {34, "0.001"}, {35, "0.001"}, {36, "0.001"}},
     0,
     "inp.dat, line 36: dLoad of load stage 3 = 0.001 mm: a loading stage after loading stage "
     "2: at an odd place it is a reload, which also adds the change of the stage before; the "
     "stages alternate loading (odd places) and unloading (even places), as the reload rule "
     "assumes"},
    {"ReloadAtAnEvenPlace",
     {{33, "4 10 2"}, {34, "0.001"}, {35, "0"}, {36, "-0.001"}, {37, "0.001"}},
     0,
     "inp.dat, line 37: dLoad of load stage 4 = 0.001 mm: a reload after unloading stage 3 at "
     "an even place"},
    {"TwoUnloadingStagesInARow",
     {{33, "3 10 2"}, {34, "0.002"}, {35, "-0.001"}, {36, "-0.001"}},
     0,
     "inp.dat, line 36: dLoad of load stage 3 = -0.001 mm: an unloading stage after unloading "
     "stage 2"},
    {"FirstStageStandsStill",
     {{33, "2 10 2"}, {34, "0"}, {35, "0.001"}},
     0,
     "inp.dat, line 34: dLoad of load stage 1 = 0 mm, expected a positive depth change"},
    // The cone must stay within the specimen (3 periods of 3 um: 9 um thick, 1 mm wide).
    {"DepthBeyondSpecimen",
     {{33, "1 10 2"}, {34, "0.01"}},
     0,
     "inp.dat, line 34: the load stages reach a depth of 0.01 mm (load stage 1), expected less "
     "than the specimen thickness nPeriod (hLayer1 + hLayer2) = 0.009 mm"},
    {"ReloadsBeyondSpecimen",
     {{33, "3 10 2"}, {34, "0.005"}, {35, "-0.001"}, {36, "0.005"}},
     0,
     "inp.dat, line 36: the load stages reach a depth of 0.009 mm (load stage 3), expected less"},
    {"ContactRadiusBeyondWidth",
     {{7, "0.01"}, {33, "1 10 2"}, {34, "0.005"}},
     0,
     "inp.dat, line 34: the load stages reach a depth of 0.005 mm (load stage 1), whose contact "
     "radius depth tan(alpha) = 0.0139"},
    {"RoundedTipBeyondWidth",
     {{7, "0.01"}, {33, "1 10 2"}, {34, "0.001"}},
     0,
     "inp.dat, line 34: the load stages reach a depth of 0.001 mm (load stage 1), whose contact "
     "radius of the tip rounded to 1 mm = 0.0447",
     {"--tip-radius", "1"}},
    {"GridBeyond32Bits",
     {{10, "2000000000"}},
     0,
     "inp.dat, line 12: the grid of 28000000000 nodes and 25999999987 elements is too large "
     "for memory"},
    {"GridBeyond64Bits",
     {{6, "2147483647"}, {8, "2147483647"}, {10, "2147483647"}},
     0,
     "inp.dat, line 12: the grid of 4611686014132420609 nodes"},
    {"GridBeyondMemory",
     {{10, "70000000"}},
     0,
     "inp.dat, line 12: the grid of 980000000 nodes and 909999987 elements is too large"},
};

// Holds no state of its own: each row gets its own directory and description inside the test body,
// so rows can run in any order or in parallel. The class is needed to give TEST_P its parameter
// type and a suite name for the instantiation below.
class BadInputRun : public ::testing::TestWithParam<BadInput> {};

// Puts files of an earlier run beside the bad description before the program starts. A program
// that cleared or opened its outputs before it had checked the whole description would lose them
// and fail here, even with the right message and exit status.
TEST_P(BadInputRun, StopsWithMessageAndKeepsEarlierRun) {
  const BadInput& bad = GetParam();
  TempDir dir;
  InpDat inp;
  // The edits work on a fresh default description, so nothing carries over from one row to the
  // next.
  for (const auto& [line, text] : bad.edits) inp.Set(line, text);
  // The cut must follow the edits: Set on a line past the end enlarges the list again, so an edit
  // made after the cut could bring back lines that should be missing.
  if (bad.keepLines > 0) inp.lines.resize(bad.keepLines);
  inp.Write(dir / "inp.dat");
  WriteFile(dir / "log.txt", "log of an earlier run\n");
  WriteFile(dir / "visual_1.tmp", "result of an earlier run\n");

  // The program finds inp.dat and the old outputs through its working directory, which RunProgram
  // sets to dir. Standard input comes from /dev/null, so a read from it meets the end at once and
  // cannot hold up the test.
  const auto run = kestriva_test::RunProgram(dir.path(), bad.args);
  // Not enough alone: a failed cd, a program that cannot be started or a crash gives a non-zero
  // status too, and RunProgram returns -1 if the pipe cannot be opened. The message check that
  // follows tells a refusal from these.
  EXPECT_NE(run.status, 0);
  // RunProgram captures standard output only, so the message has to appear there; text sent to
  // standard error would not be found. The captured output is printed when the check fails.
  EXPECT_NE(run.output.find(bad.message), std::string::npos) << run.output;
  EXPECT_EQ(ReadFile(dir / "log.txt"), "log of an earlier run\n");
  // Only the presence of the old result is checked, whereas the log is compared in full, which
  // would also reveal a truncated or extended file.
  EXPECT_TRUE(std::filesystem::exists(dir / "visual_1.tmp"));
  // The directory was fresh and the test did not create this file, so its presence would mean that
  // the program wrote output for a description it refused.
  EXPECT_FALSE(std::filesystem::exists(dir / "gr2d.txt"));
  // The start line must be missing as well: all values are to be checked before the program
  // announces the run. Printing it ahead of the checks would fail every row of the table.
  EXPECT_EQ(run.output.find("KESTRIVA Start..."), std::string::npos);
}

// Names each instance after its row, for example
// Table/BadInputRun.StopsWithMessageAndKeepsEarlierRun/ZeroWidth, so a filter can pick a single
// row and adding rows does not rename the others. Without the lambda gtest would number them.
INSTANTIATE_TEST_SUITE_P(Table, BadInputRun, ::testing::ValuesIn(kBadInputs),
                         [](const auto& info) { return std::string(info.param.name); });

// Files that are no run description at all: refused at once, without reading them whole.
TEST(BadInputFile, OversizedFile) {
  TempDir dir;
  InpDat inp;
  inp.Set(34, "");
  // 1100 lines of 1000 characters and a line end make 1101100 bytes, above the limit of 1048576
  // even without the default lines. Each line stays below 4096 characters, so the rule for
  // overlong lines is not what stops the run.
  for (int k = 0; k < 1100; ++k) inp.lines.push_back(std::string(1000, '-'));
  inp.Write(dir / "inp.dat");
  WriteFile(dir / "log.txt", "log of an earlier run\n");
  const auto run = kestriva_test::RunProgram(dir.path());
  EXPECT_NE(run.status, 0);
  // The size is taken from the same text that Write stored, so it stays right when the default
  // description changes.
  const std::string message = "inp.dat is " + std::to_string(inp.Text().size()) +
                              " bytes long, more than the 1048576 bytes a run description may have";
  EXPECT_NE(run.output.find(message), std::string::npos) << run.output;
  EXPECT_EQ(ReadFile(dir / "log.txt"), "log of an earlier run\n");
}

// Special files are refused before they are opened: a FIFO would block the open until a writer
// comes, a device might never end.
TEST(BadInputFile, LinkToEndlessDevice) {
  TempDir dir;
  // A link gives a device under the name inp.dat without the rights needed to create a device
  // node. The expected message speaks of a device, so the program has to judge the target and not
  // the link. When TempDir cleans up, remove_all deletes the link and does not follow it.
  std::filesystem::create_symlink("/dev/zero", dir / "inp.dat");
  WriteFile(dir / "visual_1.tmp", "result of an earlier run\n");
  const auto run = kestriva_test::RunProgram(dir.path());
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.output.find("inp.dat is a device, not a regular file: the run description must "
                            "be a regular file"),
            std::string::npos)
      << run.output;
  EXPECT_TRUE(std::filesystem::exists(dir / "visual_1.tmp"));
}

TEST(BadInputFile, FifoWithoutWriter) {
  TempDir dir;
  // Asserted, not merely expected: without the FIFO there would be no inp.dat, and the run would
  // test the missing file instead. RunProgram has no time limit, so a program that opened the FIFO
  // for reading would hang this test and not fail it.
  ASSERT_EQ(mkfifo((dir / "inp.dat").c_str(), 0644), 0);
  WriteFile(dir / "visual_1.tmp", "result of an earlier run\n");
  const auto run = kestriva_test::RunProgram(dir.path());
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.output.find("inp.dat is a FIFO (named pipe), not a regular file"),
            std::string::npos)
      << run.output;
  EXPECT_TRUE(std::filesystem::exists(dir / "visual_1.tmp"));
}

// Nothing writes inp.dat here, so the directory holds only the old log. The refusal has to come
// from the failed open, and the log must survive it like in the other cases.
TEST(BadInputMissing, MissingRunDescription) {
  TempDir dir;
  WriteFile(dir / "log.txt", "log of an earlier run\n");
  const auto run = kestriva_test::RunProgram(dir.path());
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.output.find("cannot open inp.dat"), std::string::npos) << run.output;
  EXPECT_EQ(ReadFile(dir / "log.txt"), "log of an earlier run\n");
}

}  // namespace
