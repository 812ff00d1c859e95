#pragma once
// Line-by-line reader of the run description "inp.dat". A value line gives its first value
// (or its first three) and may go on with a comment; comment lines are skipped whole. Every
// problem stops the run with a message naming the file, the line and what was expected.

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestriva {

// A real in any notation of such files: 0.5, .5, 5, 5., 1e-3, 1.0E-3, 1.0d-3, 1.0D-3, with an
// optional sign. Nothing else may follow within the token. Empty for anything else or a value
// beyond the range of double.
std::optional<double> ParseReal(std::string_view token);

// A 32-bit integer: optional sign and decimal digits only.
std::optional<std::int32_t> ParseInt(std::string_view token);

// The first `count` values of a line; values are separated by blanks, tabs, commas or a slash.
// Fewer tokens are returned when the line holds fewer.
std::vector<std::string_view> LeadingTokens(std::string_view line, std::size_t count);

// Bounds of a run description: a line of this many characters (without its line end) or more
// and a regular file above this many bytes are refused at once, so that a wrong file (a log, a
// binary) is not read into memory.
inline constexpr std::size_t kMaxInpLineLength = 4096;
inline constexpr std::uintmax_t kMaxInpFileBytes = 1u << 20;

class InpReader {
 public:
  // Opens the file; a missing or unreadable file, a special file (FIFO, device, socket; refused
  // before it is opened, so that the run never waits for a writer), or a regular file above
  // kMaxInpFileBytes stops the run.
  explicit InpReader(const std::filesystem::path& path);

  // Skips the next comment line.
  void SkipComment();
  // Reads the next line as a value line and returns its first value.
  double ReadReal(std::string_view what);
  std::int32_t ReadInt(std::string_view what);
  // Reads the next line and returns its first three integers.
  std::array<std::int32_t, 3> ReadInts3(std::string_view what);

  // Number of the line read last (1-based).
  std::int32_t line() const { return line_; }
  // File name used in messages.
  const std::string& name() const { return name_; }
  // Stops the run with "<file>, line <n>: <text>" for the line read last.
  [[noreturn]] void Fail(std::string_view text) const;

 private:
  // Reads the next line; the end of the file stops the run, naming what the line should hold,
  // and so does a line of kMaxInpLineLength characters or more.
  std::string_view NextLine(std::string_view expected);
  // Reads the next line as a value line and parses its first value.
  template <typename Value, typename Parser>
  Value ReadValue(std::string_view kind, std::string_view what, Parser parse);

  std::string name_;
  std::ifstream in_;
  std::string text_;
  std::int32_t line_ = 0;
};

}  // namespace kestriva
