#pragma once
// Fixed-field number notation of the text files: Iw, Fw.d and Ew.d.
// Each function returns exactly w characters, right-justified; a value that does not fit its
// field is written as w asterisks. formatG is the free notation of messages.

#include <cstdint>
#include <string>

namespace common {

// Iw: integer right-justified in w characters.
std::string formatI(std::int64_t value, int w);

// Width of an integer column whose values run up to largest: w, or the characters largest
// needs where it outgrows w. A file whose numbers fit keeps its fixed layout; a larger grid
// widens the column instead of writing asterisks, and every line still parses as numbers
// separated by blanks.
int widthFor(std::int64_t largest, int w);

// Fw.d: fixed point with d decimals.
std::string formatF(double value, int w, int d);

// Ew.d: [-]0.dddddE+xx with the mantissa in [0.1, 1). An exponent beyond two digits is written
// as its sign and three digits without the letter E; where the field has no room for the
// leading zero of a negative value, the zero is dropped ("-.500000E+00").
std::string formatE(double value, int w, int d);

// Free notation of a value in a message: the general notation of a stream with at most
// digits significant digits, without trailing zeros ("0.0003", "4200", "1e+300").
std::string formatG(double value, int digits);

}  // namespace common
