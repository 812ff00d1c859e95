/*
 * Reads a text file one line at a time and turns the leading tokens of each line into numbers. The
 * constructor vets the file before opening it; after that each public read takes exactly one line
 * through NextLine, so callers must ask for values in file order. LeadingTokens cuts the line,
 * ParseReal or ParseInt converts a token, and an empty optional becomes a fatal message in the
 * reader. The parsers themselves never stop the run, and line_ supplies the position for Fail.
 */
#include "kestriva/model/inp_reader.h"

#include <charconv>

#include "common/fatal.h"

namespace kestriva {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == ',' || c == '/'; }

// Length of the run of digits starting at pos.
std::size_t DigitsAt(std::string_view s, std::size_t pos) {
  std::size_t n = 0;
  while (pos + n < s.size() && IsDigit(s[pos + n])) ++n;
  return n;
}

std::string Quoted(std::string_view token) {
  return std::string(1, '"').append(token).append(1, '"');
}

}  // namespace

std::optional<double> ParseReal(std::string_view token) {
  // Grammar: [sign] (digits [. [digits]] | . digits) [(e|E|d|D) [sign] digits]
  std::string text(token);
  // The scan settles the grammar before std::from_chars sees the text, since from_chars would
  // accept inf and nan but refuses a leading plus and a d exponent. For +1.0D-3 the D becomes e,
  // start skips the sign and the value is 0.001.
  std::size_t pos = 0;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
  const std::size_t whole = DigitsAt(text, pos);
  pos += whole;
  std::size_t fraction = 0;
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    fraction = DigitsAt(text, pos);
    pos += fraction;
  }
  // An empty token, a lone sign or a lone dot ends here, which also makes text[0] below valid.
  if (whole + fraction == 0) return std::nullopt;
  if (pos < text.size()) {
    const char e = text[pos];
    if (e != 'e' && e != 'E' && e != 'd' && e != 'D') return std::nullopt;
    text[pos] = 'e';
    ++pos;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
    const std::size_t exponent = DigitsAt(text, pos);
    if (exponent == 0) return std::nullopt;
    pos += exponent;
  }
  if (pos != text.size()) return std::nullopt;
  const std::size_t start = text[0] == '+' ? 1 : 0;
  double value = 0.0;
  const auto result = std::from_chars(text.data() + start, text.data() + text.size(), value);
  if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<std::int32_t> ParseInt(std::string_view token) {
  if (!token.empty() && token[0] == '+') {
    token.remove_prefix(1);
    // Without the digit test, +-5 would lose its plus and parse as -5.
    if (token.empty() || !IsDigit(token[0])) return std::nullopt;
  }
  std::int32_t value = 0;
  const auto result = std::from_chars(token.data(), token.data() + token.size(), value);
  if (result.ec != std::errc() || result.ptr != token.data() + token.size()) return std::nullopt;
  return value;
}

std::vector<std::string_view> LeadingTokens(std::string_view line, std::size_t count) {
  std::vector<std::string_view> tokens;
  std::size_t pos = 0;
  while (tokens.size() < count) {
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
    if (pos >= line.size()) break;
    std::size_t end = pos;
    while (end < line.size() && !IsSeparator(line[end])) ++end;
    // A second comma in a row yields an empty token, which both parsers refuse: 3,,5 gives 3, an
    // empty token and 5.
    tokens.push_back(line.substr(pos, end - pos));
    // A slash directly after a value ends the scan, even with fewer than count tokens found.
    if (end >= line.size() || line[end] == '/') break;
    pos = end;
    // One comma (with blanks around it) separates two values.
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
    if (pos < line.size() && line[pos] == ',') ++pos;
  }
  return tokens;
}

namespace {

// What a special file is, for the message that refuses it.
const char* SpecialKind(const std::filesystem::file_status& status) {
  namespace fs = std::filesystem;
  if (fs::is_fifo(status)) return "a FIFO (named pipe)";
  if (fs::is_character_file(status) || fs::is_block_file(status)) return "a device";
  if (fs::is_socket(status)) return "a socket";
  return "not a regular file";
}

// The run description must be a regular file: opening a FIFO waits for a writer and a device
// may never end, so both are refused before the file is opened (the status follows links).
void RequireRegularFile(const std::filesystem::path& path, const std::string& name) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (!fs::exists(status) || fs::is_directory(status)) {
    common::fatalStop("cannot open " + name + ": the run description is missing or unreadable");
  }
  if (!fs::is_regular_file(status)) {
    common::fatalStop(name + " is " + SpecialKind(status) +
                      ", not a regular file: the run description must be a regular file");
  }
  const std::uintmax_t size = fs::file_size(path, ec);
  // A failed size query does not stop the run here; NextLine still bounds the length of each line.
  if (!ec && size > kMaxInpFileBytes) {
    common::fatalStop(name + " is " + std::to_string(size) + " bytes long, more than the " +
                      std::to_string(kMaxInpFileBytes) +
                      " bytes a run description may have: not a run description");
  }
}

}  // namespace

InpReader::InpReader(const std::filesystem::path& path) : name_(path.filename().string()) {
  RequireRegularFile(path, name_);
  // Binary mode keeps carriage returns in the data on every platform; NextLine drops the one at a
  // line's end.
  in_.open(path, std::ios::binary);
  if (!in_) {
    common::fatalStop("cannot open " + name_ + ": the run description is missing or unreadable");
  }
}

[[noreturn]] void InpReader::Fail(std::string_view text) const {
  common::fatalStop(name_ + ", line " + std::to_string(line_) + ": " + std::string(text));
}

std::string_view InpReader::NextLine(std::string_view expected) {
  // The returned view points into text_, and so do the tokens cut from it. They hold only until
  // the next call, so a reader must finish with one line before it asks for another.
  text_.clear();
  // Tells an empty line, which is returned as such, from the end of the file. A last line without
  // a line feed still counts as a line.
  bool any = false;
  for (int c = in_.get(); c != std::ifstream::traits_type::eof(); c = in_.get()) {
    any = true;
    if (c == '\n') break;
    // A line of 4095 characters passes; one more that is not a line feed stops the run, and a
    // carriage return counts too. line_ is raised first so that Fail names the line being read.
    if (text_.size() + 1 >= kMaxInpLineLength) {
      ++line_;
      Fail("the line is " + std::to_string(kMaxInpLineLength) +
           " characters long or longer: not a line of a run description");
    }
    text_.push_back(static_cast<char>(c));
  }
  if (!any) {
    common::fatalStop(name_ + " ends after line " + std::to_string(line_) + ": line " +
                      std::to_string(line_ + 1) + " should hold " + std::string(expected));
  }
  ++line_;
  if (!text_.empty() && text_.back() == '\r') text_.pop_back();
  return text_;
}

void InpReader::SkipComment() { NextLine("a comment"); }

template <typename Value, typename Parser>
Value InpReader::ReadValue(std::string_view kind, std::string_view what, Parser parse) {
  const std::string expected = std::string(kind) + " (" + std::string(what) + ")";
  // One token is requested, so text after it is ignored: "0.5 width" gives 0.5. Fail does not
  // return, which makes tokens[0] and *value valid after their checks.
  const auto tokens = LeadingTokens(NextLine(expected), 1);
  if (tokens.empty()) Fail("expected " + expected + ", found an empty line");
  const std::optional<Value> value = parse(tokens[0]);
  if (!value) Fail("expected " + expected + ", found " + Quoted(tokens[0]));
  return *value;
}

double InpReader::ReadReal(std::string_view what) {
  return ReadValue<double>("a real number", what, ParseReal);
}

std::int32_t InpReader::ReadInt(std::string_view what) {
  return ReadValue<std::int32_t>("an integer", what, ParseInt);
}

std::array<std::int32_t, 3> InpReader::ReadInts3(std::string_view what) {
  const std::string expected = "three integers (" + std::string(what) + ")";
  const auto tokens = LeadingTokens(NextLine(expected), 3);
  // The count is checked before tokens[i] is used; anything after the third value is ignored.
  if (tokens.size() < 3) {
    Fail("expected " + expected + ", found " + std::to_string(tokens.size()) + " value(s)");
  }
  std::array<std::int32_t, 3> values{};
  for (std::size_t i = 0; i < 3; ++i) {
    const auto value = ParseInt(tokens[i]);
    if (!value) Fail("expected " + expected + ", found " + Quoted(tokens[i]));
    values[i] = *value;
  }
  return values;
}

}  // namespace kestriva
