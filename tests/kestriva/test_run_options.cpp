// The command line of kestriva: the formulation and the tip radius, and the refusal of anything
// else before a file is read or written.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "kestriva/driver/run_options.h"
#include "test_input_support.h"

namespace {

using kestriva::Formulation;
using kestriva::RunOptions;
using kestriva_test::InpDat;
using kestriva_test::ReadFile;
using kestriva_test::TempDir;
using kestriva_test::WriteFile;

// The braced lists of the tests become a vector of views here. The views point at string literals,
// so they stay valid for the whole call. The list holds the arguments alone, without a program
// name.
RunOptions Parse(std::vector<std::string_view> args) { return kestriva::ParseRunOptions(args); }

TEST(RunOptions, DefaultsAndBothSpellings) {
  // Kept to the end of the test, because the solver and plasticity checks further down read their
  // defaults from it too.
  const RunOptions none = Parse({});
  EXPECT_EQ(none.formulation, Formulation::kSpecified);
  EXPECT_EQ(none.tipRadius, 0.0);
  const RunOptions spaced = Parse({"--formulation", "axisymmetric", "--tip-radius", "0.0002"});
  EXPECT_EQ(spaced.formulation, Formulation::kAxisymmetric);
  // Exact equality of doubles: the parsed text must give the very value the compiler gives the
  // literal, with no tolerance for a rounding parser.
  EXPECT_EQ(spaced.tipRadius, 0.0002);
  // The joined spelling is also given in the opposite order and with an exponent, so neither the
  // order of the options nor plain decimals may be assumed.
  const RunOptions joined = Parse({"--tip-radius=1e-3", "--formulation=specified"});
  EXPECT_EQ(joined.formulation, Formulation::kSpecified);
  EXPECT_EQ(joined.tipRadius, 1e-3);
  EXPECT_EQ(none.solver, progon::Backend::kProgon);
  EXPECT_EQ(Parse({"--solver", "sparse"}).solver, progon::Backend::kSparse);
  EXPECT_EQ(Parse({"--solver=progon"}).solver, progon::Backend::kProgon);
  EXPECT_EQ(none.plasticity, kestriva::Plasticity::kDeformation);
  // The formulation has to be given along with it: the incremental law alone is refused, as the
  // last bad case below shows.
  EXPECT_EQ(Parse({"--formulation=axisymmetric", "--plasticity=incremental"}).plasticity,
            kestriva::Plasticity::kIncremental);
  EXPECT_EQ(Parse({"--plasticity", "deformation"}).plasticity, kestriva::Plasticity::kDeformation);
}

struct BadCase {
  std::vector<std::string_view> args;
  // Searched for anywhere in the output, so a case may give just part of a message. Literal
  // parentheses need escaping, and an unescaped dot matches any character.
  const char* message;  // regular expression of the message
};

class RunOptionsBad : public testing::TestWithParam<BadCase> {};

// The fatal stop writes to standard output; the death test reads the error stream.
void ParseShowingMessage(const std::vector<std::string_view>& args) {
  // Text still buffered for standard output would otherwise go to the error stream after the
  // redirection and mix with the message under test.
  std::fflush(stdout);
  dup2(STDERR_FILENO, STDOUT_FILENO);
  // If the arguments are accepted, the call returns and the death test fails because the child did
  // not exit.
  Parse(args);
}

// EXPECT_EXIT runs the statement in a child process, so the redirected standard output does not
// affect the other tests. An end by a signal or with another exit code fails the case.
TEST_P(RunOptionsBad, StopsWithAMessageNamingTheOption) {
  EXPECT_EXIT(ParseShowingMessage(GetParam().args), testing::ExitedWithCode(EXIT_FAILURE),
              GetParam().message);
}

// Some cases fix the order of the checks. "--formulation=" followed by "x" reports the empty
// value, so the next argument is not taken in its place. "-0.001" after --tip-radius is read as
// its value although it starts with a dash. Giving --events twice reports the repetition, not the
// lack of --stages. The repeated --solver mixes both spellings, so they must count as one option.
INSTANTIATE_TEST_SUITE_P(
    Cases, RunOptionsBad,
    testing::Values(
        BadCase{{"--anything"}, "unknown argument \"--anything\""},
        BadCase{{"inp.dat"}, "unknown argument \"inp.dat\""},
        BadCase{{"--formulation"}, "--formulation needs a value"},
        BadCase{{"--formulation", "plane"}, "--formulation \"plane\" is not a formulation"},
        BadCase{{"--formulation=", "x"}, "--formulation \"\" is not a formulation"},
        BadCase{{"--tip-radius", "-0.001"}, "--tip-radius -0.001 mm is outside 0 .. 1000 mm"},
        BadCase{{"--tip-radius", "5000"}, "--tip-radius 5000 mm is outside"},
        BadCase{{"--tip-radius", "nan"}, "--tip-radius nan mm is outside"},
        BadCase{{"--tip-radius", "0.1mm"}, "--tip-radius \"0.1mm\" is not a number"},
        BadCase{{"--tip-radius"}, "--tip-radius needs a value"},
        BadCase{{"--tip-radius", "1", "--tip-radius", "2"}, "--tip-radius is given twice"},
        BadCase{{"--solver", "dense"}, "--solver \"dense\" is not a solver \\(progon or sparse\\)"},
        BadCase{{"--solver"}, "--solver needs a value"},
        BadCase{{"--solver=sparse", "--solver", "progon"}, "--solver is given twice"},
        BadCase{{"--stages="}, "--stages needs the name of a stage file"},
        BadCase{{"--formulation", "axisymmetric", "--friction", "-0.1"},
                "--friction -0.1 is outside 0 .. 10"},
        BadCase{{"--formulation", "axisymmetric", "--friction", "0.1x"},
                "--friction \"0.1x\" is not a number"},
        BadCase{{"--friction", "0.2"}, "--friction needs --formulation axisymmetric"},
        BadCase{{"--events=yes"}, "--events takes no value"},
        BadCase{{"--formulation", "axisymmetric", "--events"}, "--events needs --stages"},
        BadCase{{"--stages", "s.txt", "--events"},
                "--events needs --stages and --formulation axisymmetric"},
        BadCase{{"--events", "--events"}, "--events is given twice"},
        BadCase{{"--formulation", "axisymmetric", "--plasticity", "flow"},
                "--plasticity \"flow\" is not a plasticity law \\(deformation or incremental\\)"},
        BadCase{{"--plasticity", "incremental"},
                "--plasticity incremental needs --formulation axisymmetric"}));

// A refused command line leaves the files of an earlier run as they are and creates none.
TEST(RunOptions, RefusalTouchesNoFile) {
  TempDir dir;
  // With an input file in place, the refusal cannot be put down to a missing one.
  InpDat().Write(dir / "inp.dat");
  WriteFile(dir / "log.txt", "log of an earlier run\n");
  WriteFile(dir / "visual_1.tmp", "earlier\n");
  const auto run = kestriva_test::RunProgram(dir.path(), {"--anything"});
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.output.find("unknown argument \"--anything\""), std::string::npos) << run.output;
  // The start line must be absent as well: an error after the run has begun would not pass.
  EXPECT_EQ(run.output.find("KESTRIVA Start"), std::string::npos) << run.output;
  // The whole content is compared, so truncating the file or appending to it fails as well.
  EXPECT_EQ(ReadFile(dir / "log.txt"), "log of an earlier run\n");
  EXPECT_EQ(ReadFile(dir / "visual_1.tmp"), "earlier\n");
  // The test did not create this file, so finding it would mean that the refused run wrote its
  // grid.
  EXPECT_FALSE(std::filesystem::exists(dir / "gr2d.txt"));
}

}  // namespace
