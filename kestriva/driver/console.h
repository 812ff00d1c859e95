#pragma once
// Console progress messages of the run. A free-format line starts with one blank, followed by
// the text and its values separated by blanks.

#include <cstdint>
#include <string>
#include <string_view>

namespace kestriva {

// Free-format rendering of one console value.
std::string FreeFormat(std::string_view text);
std::string FreeFormat(std::int32_t value);
std::string FreeFormat(double value);

// Writes one line to standard output.
void ConsoleLine(std::string_view line);

// " text v1 v2 ...": the free-format line of a message and its values.
template <typename... Values>
std::string FreeLine(std::string_view text, const Values&... values) {
  std::string line = " ";
  line += text;
  ((line += ' ', line += FreeFormat(values)), ...);
  return line;
}

// Prints the free-format line of a message and its values, e.g. Say("nodes =", nn).
template <typename... Values>
void Say(std::string_view text, const Values&... values) {
  ConsoleLine(FreeLine(text, values...));
}

// The step result line: "P=" E13.6 "  Ssr=" F10.2 "  F=" E12.6.
std::string StepResultLine(double P, double Ssr, double F);

}  // namespace kestriva
