#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <limits>
#include <string>

#include "common/fixed_format.h"

namespace {

enum class Notation { I, F, E };

struct Case {
  Notation notation;
  double value;
  int w;
  int d;
  const char* expected;
};

std::string format(const Case& c) {
  switch (c.notation) {
    case Notation::I:
      return common::formatI(static_cast<std::int64_t>(c.value), c.w);
    case Notation::F:
      return common::formatF(c.value, c.w, c.d);
    case Notation::E:
      return common::formatE(c.value, c.w, c.d);
  }
  return {};
}

constexpr double kInf = std::numeric_limits<double>::infinity();

// Every rule of the three notations, one row each.
const Case kCases[] = {
    // Iw: right-justified, sign counted in the field, asterisks when too wide.
    {Notation::I, 42, 5, 0, "   42"},
    {Notation::I, -7, 3, 0, " -7"},
    {Notation::I, 0, 1, 0, "0"},
    {Notation::I, 9999, 4, 0, "9999"},
    {Notation::I, 10000, 4, 0, "****"},
    {Notation::I, -100, 3, 0, "***"},
    // Fw.d: fixed point, round-half-to-even of the exact binary value.
    {Notation::F, 1.5, 10, 2, "      1.50"},
    {Notation::F, -1234.5678, 10, 2, "  -1234.57"},
    {Notation::F, 0.125, 5, 2, " 0.12"},  // exact tie: to even
    {Notation::F, 0.375, 5, 2, " 0.38"},  // exact tie: to even
    {Notation::F, 2.675, 5, 2, " 2.67"},  // binary value lies below the tie
    {Notation::F, 12345.678, 8, 2, "12345.68"},
    {Notation::F, 12345.678, 7, 2, "*******"},
    {Notation::F, 1e100, 10, 2, "**********"},
    {Notation::F, 0.5, 4, 2, "0.50"},
    {Notation::F, 0.5, 3, 2, ".50"},  // no room for the leading zero
    {Notation::F, -0.5, 4, 2, "-.50"},
    {Notation::F, -0.5, 2, 2, "**"},
    {Notation::F, -0.0, 6, 2, "  0.00"},  // negative zero is zero
    {Notation::F, 0.0, 6, 2, "  0.00"},
    {Notation::F, -0.001, 6, 2, " -0.00"},  // a negative value keeps its sign
    {Notation::F, 3.0, 4, 0, "  3."},
    // Ew.d: [-]0.ddd E+xx, mantissa in [0.1, 1).
    {Notation::E, 1.5, 13, 6, " 0.150000E+01"},
    {Notation::E, -1.5, 13, 6, "-0.150000E+01"},
    {Notation::E, 0.0012345, 12, 5, " 0.12345E-02"},
    {Notation::E, 0.0, 12, 5, " 0.00000E+00"},
    {Notation::E, 0.0, 13, 6, " 0.000000E+00"},
    {Notation::E, -0.0, 13, 6, " 0.000000E+00"},
    {Notation::E, 0.5, 12, 6, "0.500000E+00"},
    {Notation::E, -0.5, 12, 6, "-.500000E+00"},  // no room for the leading zero
    {Notation::E, -0.5, 13, 6, "-0.500000E+00"},
    {Notation::E, 1.5, 11, 6, ".150000E+01"},
    {Notation::E, 1.5, 10, 6, "**********"},
    {Notation::E, -1.5, 11, 6, "***********"},
    {Notation::E, 0.9999996, 13, 6, " 0.100000E+01"},  // carry renormalises the exponent
    {Notation::E, 0.9999994, 13, 6, " 0.999999E+00"},
    {Notation::E, 99.5, 9, 2, " 0.10E+03"},   // exact tie to even, with carry
    {Notation::E, 0.125, 9, 2, " 0.12E+00"},  // exact tie to even
    {Notation::E, 0.375, 9, 2, " 0.38E+00"},
    {Notation::E, 2.675, 10, 3, " 0.267E+01"},  // binary value below the tie
    {Notation::E, 123456789.0, 13, 6, " 0.123457E+09"},
    {Notation::E, 1e-100, 13, 6, " 0.100000E-99"},
    {Notation::E, 1e+100, 13, 6, " 0.100000+101"},  // three exponent digits, no E
    {Notation::E, -1e+100, 13, 6, "-0.100000+101"},
    {Notation::E, -1e+100, 12, 6, "-.100000+101"},
    {Notation::E, 1e-101, 13, 6, " 0.100000-100"},
    {Notation::E, 4.9406564584124654e-324, 13, 6, " 0.494066-323"},
    {Notation::E, 1.7976931348623157e308, 12, 5, " 0.17977+309"},
    {Notation::E, kInf, 13, 6, "     Infinity"},
    {Notation::E, -kInf, 5, 2, " -Inf"},
};

TEST(FixedFormat, TableOfCases) {
  for (const Case& c : kCases) {
    const std::string text = format(c);
    EXPECT_EQ(text, c.expected) << "value " << c.value << " w " << c.w << " d " << c.d;
    EXPECT_EQ(text.size(), static_cast<std::size_t>(c.w));
  }
}

TEST(FixedFormat, NotANumberFillsItsField) {
  EXPECT_EQ(common::formatE(std::nan(""), 12, 5), "         NaN");
  EXPECT_EQ(common::formatF(std::nan(""), 2, 1), "**");
}

}  // namespace

// The free notation of messages prints as C's %.*g does: the digits asked for at most, no
// trailing zeros, an exponent only where the value needs one.
TEST(FixedFormat, FreeNotationOfMessagesIsTheShortestGeneralForm) {
  struct Case {
    double value;
    int digits;
  };
  const Case cases[] = {{0.0003, 15}, {4200.0, 6},  {double(0.001f), 15}, {1e300, 6},
                        {-400.0, 6},  {0.1, 15},    {2.0 / 3.0, 6},       {0.0, 15}};
  for (const Case& c : cases) {
    char expected[64];
    std::snprintf(expected, sizeof expected, "%.*g", c.digits, c.value);
    EXPECT_EQ(common::formatG(c.value, c.digits), expected) << c.value;
  }
  EXPECT_EQ(common::formatG(0.0003, 15), "0.0003");
  EXPECT_EQ(common::formatG(double(0.001f), 6), "0.001");
}
