// Reading the run description "inp.dat": number notations, values followed by comments, the
// stage table and the derived values.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "kestriva/model/data_ini.h"
#include "kestriva/model/inp_reader.h"
#include "test_input_support.h"

namespace kestriva {
namespace {

using kestriva_test::InpDat;
using kestriva_test::TempDir;

// An empty value means that the token must be refused.
struct RealCase {
  const char* token;
  std::optional<double> value;
};

TEST(InputNumbers, RealsInEveryNotationOfSuchFiles) {
  const RealCase cases[] = {
      {"0.5", 0.5},
      {".5", 0.5},
      {"5", 5.0},
      {"5.", 5.0},
      {"1e-3", 1e-3},
      {"1.0E-3", 1e-3},
      {"1.0d-3", 1e-3},
      {"1.0D-3", 1e-3},
      {"-2.5", -2.5},
      {"+2.5", 2.5},
      {"1E+2", 100.0},
      {"-.25d0", -0.25},
      {"", std::nullopt},
      {".", std::nullopt},
      {"abc", std::nullopt},
      {"1.0x", std::nullopt},
      {"1e", std::nullopt},
      {"e5", std::nullopt},
      {"+-1", std::nullopt},
      {"1e999", std::nullopt},
      {"nan", std::nullopt},
      {"inf", std::nullopt},
      {"1.2.3", std::nullopt},
      {"0x10", std::nullopt},
  };
  for (const RealCase& c : cases) {
    SCOPED_TRACE(c.token);
    // Compares exactly, without tolerance: a Fortran exponent such as 1.0d-3 must give the very
    // double of the literal 1e-3, and a refused token must give no value, not zero.
    EXPECT_EQ(ParseReal(c.token), c.value);
  }
}

TEST(InputNumbers, IntegersAreDigitsOnly) {
  EXPECT_EQ(ParseInt("12"), 12);
  EXPECT_EQ(ParseInt("-3"), -3);
  EXPECT_EQ(ParseInt("+7"), 7);
  EXPECT_EQ(ParseInt("2147483647"), 2147483647);
  // 2147483648 is one above the largest 32-bit integer and must be refused, not wrapped. The blank
  // in " 1" is refused because tokens arrive already split.
  for (const char* bad : {"", "3.0", "1e2", "+-1", "-", "2147483648", "12a", " 1"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(ParseInt(bad), std::nullopt);
  }
}

TEST(InputNumbers, FirstValuesOfALineIgnoreTheRest) {
  using Tokens = std::vector<std::string_view>;
  EXPECT_EQ(LeadingTokens("0.5 a comment of words", 1), Tokens{"0.5"});
  EXPECT_EQ(LeadingTokens("  \t3 10 2 nLoad nStep", 3), (Tokens{"3", "10", "2"}));
  EXPECT_EQ(LeadingTokens("3, 10,2", 3), (Tokens{"3", "10", "2"}));
  // A slash ends the values of the line even when glued to a number, so fewer tokens than
  // requested come back and the caller has to check the count.
  EXPECT_EQ(LeadingTokens("3 10/ 2", 3), (Tokens{"3", "10"}));
  EXPECT_EQ(LeadingTokens("   ", 1), Tokens{});
}

TEST(InputDataIni, ReadsEveryValueOfTheLineTable) {
  TempDir dir;
  InpDat inp;
  inp.Set(4, "0.5 the lower sublayer, with a comment")
      .Set(5, ".25d0")
      .Set(12, "5.0E-1")
      .Set(14, "-0.2")
      .Set(33, "3 10 2")
      .Set(34, "0.05")
      .Set(35, "-0.02 unload")
      .Set(36, "1.0D-2")
      .Set(37, "not read: lines after the last stage");
  inp.Write(dir / "inp.dat");
  Model m;
  DataIni(m, dir / "inp.dat");
  EXPECT_EQ(m.hLayer1, 0.5);
  EXPECT_EQ(m.hLayer2, 0.25);
  EXPECT_EQ(m.nPeriod, 3);
  EXPECT_EQ(m.Width, 1.0);
  EXPECT_EQ(m.nyLayer1, 3);
  EXPECT_EQ(m.nyLayer2, 3);
  EXPECT_EQ(m.nx, 6);
  EXPECT_EQ(m.nxFine, 2);
  EXPECT_EQ(m.fineFrac, 0.5);
  EXPECT_EQ(m.adaptK, -0.2);
  EXPECT_EQ(m.mat(1).nu, 0.3);
  EXPECT_EQ(m.mat(2).sig2, 5000.0);
  EXPECT_EQ(m.nLoad, 3);
  EXPECT_EQ(m.nStep, 10);
  EXPECT_EQ(m.kUnload, 2);
  EXPECT_EQ(m.dLoad(1), 0.05);
  EXPECT_EQ(m.dLoad(2), -0.02);
  EXPECT_EQ(m.dLoad(3), 0.01);
  // The entry after the last stage stays zero.
  EXPECT_EQ(m.dLoad(4), 0.0);
}

TEST(InputDataIni, DerivedModuliAngleAndStartValues) {
  TempDir dir;
  InpDat().Write(dir / "inp.dat");
  Model m;
  // Values left from earlier use: the zeros checked at the end must come from DataIni itself, not
  // from a fresh Model.
  m.dH = 7.0;
  m.dLoadEff.v.fill(3.0);
  DataIni(m, dir / "inp.dat");
  EXPECT_EQ(m.pi, 3.141592502593994);
  EXPECT_EQ(m.pi, static_cast<double>(3.1415925f));
  // alpha = 70.3 * 2 * pi / 360 with the program's single-precision pi.
  EXPECT_EQ(m.alpha, 70.3 * 2.0 * 3.141592502593994 / 360.0);
  EXPECT_NEAR(m.alpha, 1.2269665, 1e-6);
  EXPECT_DOUBLE_EQ(m.mat(1).E, 200.0 / 0.002);
  // Et is (400 - 200)/(0.2 - 0.002). The comparison allows a few units in the last place, since
  // 0.2 - 0.002 need not be the same double as 0.198.
  EXPECT_DOUBLE_EQ(m.mat(1).Et, 200.0 / 0.198);
  EXPECT_DOUBLE_EQ(m.mat(2).E, 400000.0);
  EXPECT_DOUBLE_EQ(m.mat(2).Et, 1000.0 / 0.09);
  EXPECT_EQ(m.dH, 0.0);
  for (double d : m.dLoadEff.span()) EXPECT_EQ(d, 0.0);
}

// Within a schedule that loads first, a stage without movement and unloading without steps
// (kUnload 0) are accepted.
TEST(InputDataIni, StandstillAfterLoadingIsAccepted) {
  TempDir dir;
  // The chain works on a temporary that lives until the end of the statement, so Write still sees
  // all the edits.
  InpDat()
      .Set(33, "3 2 0")
      .Set(34, "0.001")
      .Set(35, "0")
      .Set(36, "-0.001")
      .Write(dir / "inp.dat");
  Model m;
  DataIni(m, dir / "inp.dat");
  EXPECT_EQ(m.nLoad, 3);
  EXPECT_EQ(m.dLoad(2), 0.0);
  EXPECT_EQ(m.kUnload, 0);
}

TEST(InputDataIni, WindowsLineEndsAreAccepted) {
  TempDir dir;
  std::string text = InpDat().Set(6, "4").Text();
  std::string crlf;
  for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  kestriva_test::WriteFile(dir / "inp.dat", crlf);
  Model m;
  DataIni(m, dir / "inp.dat");
  EXPECT_EQ(m.nPeriod, 4);
  EXPECT_EQ(m.nStep, 10);
}

}  // namespace
}  // namespace kestriva
