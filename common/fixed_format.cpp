#include "common/fixed_format.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace common {
namespace {

std::string stars(int w) { return std::string(static_cast<std::size_t>(w > 0 ? w : 0), '*'); }

// Right-justifies text in w characters, or w asterisks when it is too wide.
std::string fit(const std::string& text, int w) {
  const auto width = static_cast<std::size_t>(w > 0 ? w : 0);
  if (text.size() > width) return stars(w);
  return std::string(width - text.size(), ' ') + text;
}

// Drops the optional zero in front of the decimal point ("0.5" -> ".5", "-0.5" -> "-.5").
// Used only when the text would not fit its field otherwise.
std::string dropLeadingZero(const std::string& text) {
  const std::size_t at = (!text.empty() && text[0] == '-') ? 1 : 0;
  if (text.compare(at, 2, "0.") != 0) return text;
  return text.substr(0, at) + text.substr(at + 1);
}

// Fits a number that carries an optional leading zero; the zero goes first if room is short.
std::string fitNumber(const std::string& text, int w) {
  if (text.size() > static_cast<std::size_t>(w)) return fit(dropLeadingZero(text), w);
  return fit(text, w);
}

// Infinity and NaN as words, shortened to "Inf" in a narrow field.
std::string fitNonFinite(double value, int w) {
  if (std::isnan(value)) return fit("NaN", w);
  const std::string sign = value < 0.0 ? "-" : "";
  const std::string word = sign + "Infinity";
  if (word.size() <= static_cast<std::size_t>(w)) return fit(word, w);
  return fit(sign + "Inf", w);
}

// printf into a string; the buffer is sized by a first measuring call.
template <typename... Args>
std::string printed(const char* format, Args... args) {
  const int n = std::snprintf(nullptr, 0, format, args...);
  std::vector<char> buffer(static_cast<std::size_t>(n) + 1);
  std::snprintf(buffer.data(), buffer.size(), format, args...);
  return std::string(buffer.data(), static_cast<std::size_t>(n));
}

// Exponent part: "E+xx" for |x| <= 99, "+xxx" (no letter) for |x| <= 999.
std::string exponentPart(int exponent) {
  const char sign = exponent < 0 ? '-' : '+';
  const int magnitude = std::abs(exponent);
  if (magnitude <= 99) return printed("E%c%02d", sign, magnitude);
  return printed("%c%03d", sign, magnitude);
}

}  // namespace

int widthFor(std::int64_t largest, int w) {
  return std::max(w, static_cast<int>(std::to_string(largest).size()));
}

std::string formatI(std::int64_t value, int w) { return fit(std::to_string(value), w); }

std::string formatF(double value, int w, int d) {
  if (!std::isfinite(value)) return fitNonFinite(value, w);
  if (value == 0.0) value = 0.0;                    // negative zero is written as zero
  return fitNumber(printed("%#.*f", d, value), w);  // "%#": the point stays when d = 0
}

std::string formatE(double value, int w, int d) {
  assert(d >= 1);
  if (!std::isfinite(value)) return fitNonFinite(value, w);
  const std::string sign = std::signbit(value) && value != 0.0 ? "-" : "";
  if (value == 0.0)
    return fitNumber("0." + std::string(static_cast<std::size_t>(d), '0') + "E+00", w);
  // d significant digits, rounded exactly by printf ("d.ddd...e+xx"); a carry into a new digit
  // already shows in printf's exponent, so the mantissa 0.ddd... is renormalised with it.
  const std::string scientific = printed("%.*e", d - 1, std::fabs(value));
  const std::size_t e = scientific.find('e');
  std::string digits = scientific.substr(0, 1);
  if (d > 1) digits += scientific.substr(2, e - 2);
  const int exponent = std::atoi(scientific.c_str() + e + 1) + 1;
  if (std::abs(exponent) > 999) return stars(w);
  return fitNumber(sign + "0." + digits + exponentPart(exponent), w);
}

std::string formatG(double value, int digits) {
  std::ostringstream out;
  out.precision(digits);
  out << value;
  return out.str();
}

}  // namespace common
