/*
 * Turns the text of a stage file into stage plans in mm and mN, stopping the run at the first
 * fault. The path and size are checked before the bytes are loaded whole; the line parser then
 * checks the encoding, drops comments and splits the rest into words. A reader bound to the file
 * name and line number converts those words, so its messages can point at the line. Rules that
 * span lines, such as the stage limit, are checked in the parser's loop.
 */
#include "kestriva/model/stage_file.h"

#include <array>
#include <cmath>
#include <fstream>
#include <optional>
#include <sstream>

#include "common/fatal.h"
#include "kestriva/model/inp_reader.h"

namespace kestriva {
namespace {

// A unit of a stage target: its name, what it measures and the factor to mm or mN.
struct Unit {
  std::string_view name;
  StageTarget target;
  // 300 nm gives 300 / 1.0e6 = 0.0003 mm, and 1500 uN gives 1500 / 1.0e3 = 1.5 mN.
  double per;  // the value is divided by this to give mm or mN
};

// "µ" is accepted as the micro sign (U+00B5) and as the Greek small mu (U+03BC).
constexpr std::array<Unit, 8> kUnits = {{
    {"nm", StageTarget::kDepth, 1.0e6},
    {"um", StageTarget::kDepth, 1.0e3},
    {"\xC2\xB5m", StageTarget::kDepth, 1.0e3},
    {"\xCE\xBCm", StageTarget::kDepth, 1.0e3},
    {"mN", StageTarget::kLoad, 1.0},
    {"uN", StageTarget::kLoad, 1.0e3},
    {"\xC2\xB5N", StageTarget::kLoad, 1.0e3},
    {"\xCE\xBCN", StageTarget::kLoad, 1.0e3},
}};

std::string Quoted(std::string_view token) {
  return std::string(1, '"').append(token).append(1, '"');
}

// Length of the UTF-8 sequence that starts with byte c, 0 if c cannot start one.
std::size_t SequenceLength(unsigned char c) {
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) return 2;
  if (c >= 0xE0 && c <= 0xEF) return 3;
  if (c >= 0xF0 && c <= 0xF4) return 4;
  return 0;
}

// Whether the line is UTF-8 text: well-formed sequences (no overlong forms or surrogates) and
// no control character other than a tab.
bool IsText(std::string_view line) {
  for (std::size_t i = 0; i < line.size();) {
    const auto c = static_cast<unsigned char>(line[i]);
    const std::size_t n = SequenceLength(c);
    // The length is tested before the continuation bytes are read, so a sequence cut off by the
    // end of the line is refused instead of read past it.
    if (n == 0 || i + n > line.size()) return false;
    if (n == 1 && ((c < 0x20 && c != '\t') || c == 0x7F)) return false;
    for (std::size_t k = 1; k < n; ++k) {
      if ((static_cast<unsigned char>(line[i + k]) & 0xC0) != 0x80) return false;
    }
    if (n == 3) {
      const auto d = static_cast<unsigned char>(line[i + 1]);
      // After 0xE0 a second byte below 0xA0 would encode a value under U+0800, which fits in two
      // bytes; after 0xED one from 0xA0 up would be a surrogate.
      if ((c == 0xE0 && d < 0xA0) || (c == 0xED && d >= 0xA0)) return false;
    }
    if (n == 4) {
      const auto d = static_cast<unsigned char>(line[i + 1]);
      // Below 0x90 after 0xF0 the value would fit in three bytes, and from 0x90 up after 0xF4 it
      // would exceed U+10FFFF.
      if ((c == 0xF0 && d < 0x90) || (c == 0xF4 && d >= 0x90)) return false;
    }
    i += n;
  }
  return true;
}

// The words are views into the caller's text, which must outlive them. Runs of spaces and tabs
// give no empty words, and a blank line gives an empty list.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t pos = 0;
  while (true) {
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
    if (pos >= line.size()) break;
    std::size_t end = pos;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
    words.push_back(line.substr(pos, end - pos));
    pos = end;
  }
  return words;
}

// Reads one stage line (comment removed) of at least one word.
class LineReader {
 public:
  LineReader(std::string_view name, std::int32_t line) : name_(name), line_(line) {}

  StagePlan Read(const std::vector<std::string_view>& words) const {
    StagePlan plan;
    plan.line = line_;
    plan.kind = Kind(words[0]);
    // Tested before the words are counted, because this form has three words instead of four; a
    // missing step count then gets a message showing the lift-off form.
    if (words.size() >= 2 && words[1] == "liftoff") {
      if (plan.kind == StageKind::kLoad) Fail("a load stage cannot end at lift-off");
      Count(words, 3, "unload liftoff STEPS");
      plan.target = StageTarget::kLiftoff;
      plan.steps = Steps(words[2]);
      return plan;
    }
    Count(words, 4, "load|unload NUMBER UNIT STEPS (or unload liftoff STEPS)");
    // The unit is looked up before the number because the range check in Value depends on whether
    // it measures a depth or a load.
    const Unit unit = UnitNamed(words[2]);
    plan.target = unit.target;
    plan.value = Value(words[1], unit) / unit.per;
    plan.steps = Steps(words[3]);
    return plan;
  }

 private:
  [[noreturn]] void Fail(const std::string& text) const { StageFileFail(name_, line_, text); }

  StageKind Kind(std::string_view word) const {
    if (word == "load") return StageKind::kLoad;
    if (word == "unload") return StageKind::kUnload;
    Fail(Quoted(word) + " is not a stage kind (load or unload)");
  }

  void Count(const std::vector<std::string_view>& words, std::size_t n,
             std::string_view form) const {
    if (words.size() != n) {
      Fail(std::to_string(words.size()) + " words, expected " + std::to_string(n) + ": " +
           std::string(form));
    }
  }

  Unit UnitNamed(std::string_view word) const {
    for (const Unit& u : kUnits) {
      if (u.name == word) return u;
    }
    Fail(Quoted(word) +
         " is not a unit (nm, um, \xC2\xB5m for a depth; mN, uN, \xC2\xB5N for a load)");
  }

  double Value(std::string_view word, const Unit& unit) const {
    const std::optional<double> v = ParseReal(word);
    if (!v || !std::isfinite(*v)) Fail(Quoted(word) + " is not a number");
    const bool depth = unit.target == StageTarget::kDepth;
    // Zero is refused for a depth but accepted for a load, so an unloading stage may be given 0 mN
    // as its target.
    if (depth && !(*v > 0.0)) Fail("depth " + std::string(word) + " is not above the surface's 0");
    if (!depth && *v < 0.0) Fail("load " + std::string(word) + " is negative");
    return *v;
  }

  std::int32_t Steps(std::string_view word) const {
    const std::optional<std::int32_t> n = ParseInt(word);
    if (!n) Fail(Quoted(word) + " is not a number of steps (an integer)");
    if (*n < 1 || *n > kMaxStageSteps) {
      Fail(std::to_string(*n) + " steps, expected 1 .. " + std::to_string(kMaxStageSteps));
    }
    return *n;
  }

  std::string_view name_;
  std::int32_t line_;
};

}  // namespace

// Must not return: Kind and UnitNamed have no return statement after their call of Fail, which
// ends here.
void StageFileFail(std::string_view name, std::int32_t line, std::string_view text) {
  common::fatalStop("kestriva: stage file " + Quoted(name) + ", line " + std::to_string(line) +
                    ": " + std::string(text));
}

std::vector<StagePlan> ParseStageLines(std::string_view name, std::string_view text) {
  std::vector<StagePlan> stages;
  std::int32_t lineNo = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    // Steps over the newline. After an unterminated last line pos passes the size and the loop
    // ends; a final newline adds no extra line.
    pos = end + 1;
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Tested before the comment is cut off, so the text after '#' has to be UTF-8 too.
    if (!IsText(line)) StageFileFail(name, lineNo, "the line is not UTF-8 text");
    const std::size_t hash = line.find('#');
    if (hash != std::string_view::npos) line = line.substr(0, hash);
    const std::vector<std::string_view> words = Words(line);
    if (words.empty()) continue;
    const StagePlan plan = LineReader(name, lineNo).Read(words);
    if (stages.empty() && plan.kind != StageKind::kLoad) {
      StageFileFail(name, lineNo, "the first stage must load the specimen");
    }
    // Checked before the push, so the 50th stage is still stored and the 51st stops the run; blank
    // and comment lines don't count.
    if (stages.size() == kMaxStageLines) {
      StageFileFail(name, lineNo,
                    "more than " + std::to_string(kMaxStageLines) + " stages in one file");
    }
    stages.push_back(plan);
  }
  return stages;
}

StageFile ReadStageFile(const std::filesystem::path& path) {
  StageFile file;
  file.name = path.string();
  const std::string problem = "kestriva: stage file " + Quoted(file.name);
  std::error_code ec;
  // With the error_code overload a failed query returns false rather than throwing, so it ends in
  // the same message.
  if (!std::filesystem::is_regular_file(path, ec)) {
    common::fatalStop(problem + ": missing or not a regular file");
  }
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec || size > kMaxStageFileBytes) {
    common::fatalStop(problem + ": unreadable or larger than " +
                      std::to_string(kMaxStageFileBytes) + " bytes");
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) common::fatalStop(problem + ": cannot be opened");
  std::ostringstream text;
  text << in.rdbuf();
  file.stages = ParseStageLines(file.name, text.str());
  if (file.stages.empty()) common::fatalStop(problem + ": no stage in the file");
  return file;
}

}  // namespace kestriva
