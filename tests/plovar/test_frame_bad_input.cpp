// Exchange files that must be refused, by the reader or by the plausibility check that follows
// it in every call: each case ends the process with status 1 and a message naming "solver.tmp"
// (or the results) and the item, before anything is computed or written.

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>

#include "common/physical_memory.h"
#include "plovar/entry/result_check.h"
#include "plovar/state/input_plausibility.h"
#include "plovar/state/solver_tmp.h"
#include "tests/plovar/test_frame_mesh.h"

namespace plovar {
namespace {

using frametest::InputFile;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A valid file: a 1 x 1 rectangle of two elements, one material record of law 200.
InputFile Valid() {
  InputFile f;
  f.mesh = frametest::RectangleMesh(1, 1, 1.0, 2.0, 0.0, 1.0);
  f.values.assign(std::size_t(f.mesh.nnod()), {0, 0.0, 1.0, 0, 20.0, 0, 0, 0, 0, 0, 0});
  return f;
}

// Index of a field in InputFile::values.
enum Field { kEpi, kVel1, kVel2, kSmean, kTemp, kEp11, kEp22, kEp12, kEp33, kEri, kSigi };

struct BadFile {
  const char* name;
  std::function<void(InputFile&)> edit;
  std::int32_t kmode;
  const char* message;  // regular expression
};

const BadFile kBadFiles[] = {
    {"NaNSpeed", [](InputFile& f) { f.values[1][kVel1] = kNaN; }, 1,
     "solver.tmp: node 2 vel\\(1\\) = nan is not a finite number"},
    {"InfiniteAxialSpeed", [](InputFile& f) { f.values[4][kVel2] = -kInf; }, 1,
     "solver.tmp: node 5 vel\\(2\\) = -inf is not a finite number"},
    {"SpeedOverflows", [](InputFile& f) { f.values[0][kVel1] = f.values[0][kVel2] = 1e200; }, 1,
     "solver.tmp: node 1 speed sqrt\\(vel\\(1\\)\\^2 \\+ vel\\(2\\)\\^2\\) = inf"},
    {"NaNTemperature", [](InputFile& f) { f.values[6][kTemp] = kNaN; }, 1,
     "solver.tmp: node 7 temp = nan"},
    {"NaNMeanStress", [](InputFile& f) { f.values[2][kSmean] = kNaN; }, 1,
     "solver.tmp: node 3 smean = nan"},
    {"InfiniteStrain", [](InputFile& f) { f.values[3][kEp12] = kInf; }, 1,
     "solver.tmp: node 4 ep12 = inf"},
    {"NaNUnusedStrainField", [](InputFile& f) { f.values[0][kEpi] = kNaN; }, 1,
     "solver.tmp: node 1 epi = nan"},
    {"NaNFlowStress", [](InputFile& f) { f.values[8][kSigi] = kNaN; }, 1,
     "solver.tmp: node 9 sigi = nan"},
    {"NaNCoordinate", [](InputFile& f) { f.mesh.coord[3][1] = kNaN; }, 1,
     "solver.tmp: node 4 coord\\(2\\) = nan"},
    {"NaNFriction", [](InputFile& f) { f.fric = kNaN; }, 1, "solver.tmp: fric = nan"},
    {"NaNLawCoefficient", [](InputFile& f) { f.mats[0].cf[2] = kNaN; }, 1,
     "solver.tmp: material record 1 cf\\(3\\) = nan"},
    {"InfiniteThermalProperty", [](InputFile& f) { f.mats[0].tp[1] = kInf; }, 1,
     "solver.tmp: material record 1 tp\\(2\\) = inf"},
    {"NaNHeatTransfer", [](InputFile& f) { f.th[4] = kNaN; }, 1, "solver.tmp: th5 = nan"},
    {"InfiniteEntryTemperature", [](InputFile& f) { f.th[6] = kInf; }, 1, "solver.tmp: th7 = inf"},
    {"NaNStrainFactor",
     [](InputFile& f) {
       f.withDtgrn = true;
       f.dtgrn = kNaN;
     },
     0, "solver.tmp: dtgrn = nan"},
    {"UnknownLaw", [](InputFile& f) { f.mats[0].law = 7; }, 1,
     "solver.tmp: element 1 uses material record 1 with law code 7, which has no flow-stress "
     "formula"},
    {"LawWithoutFormula", [](InputFile& f) { f.mats[0].law = 2; }, 1,
     "solver.tmp: element 1 uses material record 1 with law code 2"},
    {"SecondRecordMissing",
     [](InputFile& f) {
       // The corners 2, 3, 4 of element 2 carry the code of the second material.
       f.kode.assign(std::size_t(f.mesh.nnod()), 0);
       for (std::int32_t n : {1, 3, 4}) f.kode[std::size_t(n - 1)] = 3;
     },
     1,
     "solver.tmp: element 2 uses material record 2 with law code 0, which has no flow-stress "
     "formula .*; the file holds 1 material record\\(s\\)"},
    // Values no forming process has: friction beyond the law's range, flow-stress constants
    // that give no positive finite flow stress, strains of no forming history.
    {"NegativeFriction", [](InputFile& f) { f.fric = -1.0; }, 1,
     "solver.tmp: fric = -1 is outside 0 .. 1: the friction law .* 0 is a frictionless tool and "
     "1 sticking friction"},
    {"AstronomicFriction", [](InputFile& f) { f.fric = 1e300; }, 1,
     "solver.tmp: fric = 1e\\+300 is outside 0 .. 1"},
    {"ZeroFlowStressConstant", [](InputFile& f) { f.mats[0].cf[0] = 0.0; }, 1,
     "solver.tmp: material record 1 \\(law 200, cf = 0, 0, 0, 12, 0.25, 0, 0\\) gives the flow "
     "stress 0 MPa at strain 0.001, rate 0.0005 1/s, temperature 20: expected a positive, finite "
     "flow stress of 0.001 .. 100000 MPa over the call's strains 0.001 .. 0.001, rates 0.0005 .. "
     "100 1/s and temperatures 20 .. 20"},
    {"NegativeFlowStressConstant", [](InputFile& f) { f.mats[0].cf[0] = -400.0; }, 1,
     "solver.tmp: material record 1 \\(law 200, cf = -400, .*\\) gives the flow stress -231.3"},
    {"AstronomicFlowStressConstant", [](InputFile& f) { f.mats[0].cf[0] = 1e300; }, 1,
     "solver.tmp: material record 1 \\(law 200, cf = 1e\\+300, .*\\) gives the flow stress "
     "5.78[0-9]*e\\+299 MPa"},
    {"FlowStressOverflowsWithStrain",
     [](InputFile& f) {
       f.mats[0].cf[4] = 400.0;
       for (auto& v : f.values) v[kEp11] = 5.0, v[kEp22] = -5.0;
     },
     1, "solver.tmp: material record 1 \\(law 200, .*\\) gives the flow stress inf MPa"},
    {"StrainOfNoForming",
     [](InputFile& f) { f.values[4][kEp11] = 1e3, f.values[4][kEp22] = -1e3; }, 1,
     "solver.tmp: node 5 has the effective strain [0-9.]+ \\(from ep11, ep22, ep12, "
     "ep33\\), expected at most 100"},
};

class BadSolverTmp : public ::testing::TestWithParam<BadFile> {};

// The reader with its console output on the error stream, where the death test reads it.
void ReadShowingMessages(std::int32_t kmode) {
  std::fflush(stdout);
  dup2(STDERR_FILENO, STDOUT_FILENO);
  SolverState s;
  s.kmode = kmode;
  ReadSolverTmp(s);
  CheckPlausibleInput(s);
}

TEST_P(BadSolverTmp, StopsNamingTheItem) {
  const BadFile& bad = GetParam();
  frametest::TempDir dir;
  InputFile f = Valid();
  bad.edit(f);
  frametest::WriteBytes(kSolverFile, frametest::InputBytes(f));
  EXPECT_EXIT(ReadShowingMessages(bad.kmode), ::testing::ExitedWithCode(1), bad.message);
}

INSTANTIATE_TEST_SUITE_P(Table, BadSolverTmp, ::testing::ValuesIn(kBadFiles),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BadSolverTmpValid, TheUneditedFileIsRead) {
  frametest::TempDir dir;
  frametest::WriteBytes(kSolverFile, frametest::InputBytes(Valid()));
  SolverState s;
  ReadSolverTmp(s);
  EXPECT_EQ(s.nel, 2);
  EXPECT_EQ(s.vmax, 1.0);
}

// The result of an earlier call, in the output layout, is named as such rather than read as an
// input with nonsense counts.
TEST(BadSolverTmpLayout, OutputLayoutIsNamed) {
  frametest::TempDir dir;
  frametest::WriteBytes(kSolverFile, frametest::InputBytes(Valid()));
  SolverState s;
  ReadSolverTmp(s);
  WriteSolverTmp(s);
  EXPECT_EXIT(ReadShowingMessages(1), ::testing::ExitedWithCode(1),
              "Error in solver.tmp: the file is in the output layout \\(36 \\+ 140 nnod = 1296 "
              "bytes for nnod = 9\\), the result of an earlier call, not an input");
  EXPECT_EXIT(ReadShowingMessages(0), ::testing::ExitedWithCode(1), "in the output layout");
}

// Files that are not regular files, and files whose counts ask for more memory than the
// machine has (sparse files: their length passes the layout checks without using the disk).
struct OddFile {
  const char* name;
  std::function<void()> make;
  const char* message;
};

double Memory() { return common::PhysicalMemoryBytes(); }

void SparseFile(std::uintmax_t size, std::int32_t nnod) {
  InputFile f;
  f.nnod = nnod;
  f.ncorn = 0;
  f.nel = 0;
  auto bytes = frametest::InputBytes(f);
  bytes.resize(20);
  frametest::WriteBytes(kSolverFile, bytes);
  std::filesystem::resize_file(kSolverFile, size);
}

const OddFile kOddFiles[] = {
    {"Directory", [] { std::filesystem::create_directory(kSolverFile); },
     "Error reading solver.tmp: it is a directory, not a regular file"},
    {"Pipe", [] { ASSERT_EQ(mkfifo(kSolverFile, 0600), 0); },
     "Error reading solver.tmp: it is a device, pipe or socket, not a regular file"},
    {"LinkToEndlessDevice", [] { std::filesystem::create_symlink("/dev/zero", kSolverFile); },
     "Error reading solver.tmp: it is a device, pipe or socket, not a regular file"},
    {"FileBeyondMemory",
     [] { SparseFile(std::uintmax_t(2.0 * Memory()), std::numeric_limits<std::int32_t>::max()); },
     "Out of memory reading solver.tmp: the file of [0-9]+ bytes and the arrays of its counts "
     "need [0-9]+ MiB, more than the [0-9]+ MiB of this machine"},
    {"CountsBeyondMemory",
     [] {
       // Half the memory as the file, all of it in node blocks: the layout checks pass, the
       // node arrays (about twice the file) do not fit.
       const double size = 0.5 * Memory();
       const double nnod = size / 108.0 - 1.0;
       ASSERT_LT(nnod, double(std::numeric_limits<std::int32_t>::max()))
           << "a machine this large cannot be given too many nodes in 32 bits";
       SparseFile(std::uintmax_t(size), std::int32_t(nnod));
     },
     "Out of memory reading solver.tmp: the file of [0-9]+ bytes and the arrays of its counts"},
};

class OddSolverTmp : public ::testing::TestWithParam<OddFile> {};

TEST_P(OddSolverTmp, StopsWithAMessage) {
  frametest::TempDir dir;
  GetParam().make();
  EXPECT_EXIT(ReadShowingMessages(1), ::testing::ExitedWithCode(1), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(Table, OddSolverTmp, ::testing::ValuesIn(kOddFiles),
                         [](const auto& info) { return std::string(info.param.name); });

// The check before writing: one non-finite value of any output field stops the call, naming
// the node and the field, and "solver.tmp" is not touched.
struct BadResult {
  const char* field;
  std::function<void(SolverState&, double)> set;
};

const BadResult kBadResults[] = {
    {"node 3 vel\\(1\\)", [](SolverState& s, double v) { s.vel(1, 3) = v; }},
    {"node 3 temp", [](SolverState& s, double v) { s.temp(3) = v; }},
    {"node 3 epi", [](SolverState& s, double v) { s.epi(3) = v; }},
    {"node 3 smean", [](SolverState& s, double v) { s.smean(3) = v; }},
    {"node 3 er33", [](SolverState& s, double v) { s.er33(3) = v; }},
    {"node 3 eri", [](SolverState& s, double v) { s.eri(3) = v; }},
    {"node 3 sigi", [](SolverState& s, double v) { s.sigi(3) = v; }},
    {"node 3 s12", [](SolverState& s, double v) { s.s12(3) = v; }},
    {"node 3 s33", [](SolverState& s, double v) { s.s33(3) = v; }},
    {"res1", [](SolverState& s, double v) { s.res1 = v; }},
    {"res2", [](SolverState& s, double v) { s.res2 = v; }},
};

class NonFiniteResult : public ::testing::TestWithParam<BadResult> {};

TEST_P(NonFiniteResult, StopsBeforeWriting) {
  frametest::TempDir dir;
  const auto input = frametest::InputBytes(Valid());
  frametest::WriteBytes(kSolverFile, input);
  SolverState s;
  ReadSolverTmp(s);
  CheckResultsFinite(s);  // the state as read passes
  for (double bad : {kNaN, -kInf}) {
    GetParam().set(s, bad);
    const std::string message = std::string("Error in the results of the call: ") +
                                GetParam().field + " = -?(nan|inf) is not a finite number";
    EXPECT_EXIT(
        {
          std::fflush(stdout);
          dup2(STDERR_FILENO, STDOUT_FILENO);
          CheckResultsFinite(s);
        },
        ::testing::ExitedWithCode(1), message);
  }
  EXPECT_EQ(frametest::ReadBytes(kSolverFile), input);
}

INSTANTIATE_TEST_SUITE_P(Table, NonFiniteResult, ::testing::ValuesIn(kBadResults),
                         [](const auto& info) {
                           std::string name;
                           for (char c : std::string(info.param.field)) {
                             if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                           }
                           return name;
                         });

}  // namespace
}  // namespace plovar
