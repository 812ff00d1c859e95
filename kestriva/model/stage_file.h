#pragma once
// The stage file of a run (--stages FILE): the load stages written as the instrument drives
// them, each ending at a depth, at a load or where the indenter lifts off. It replaces the stage
// lines of "inp.dat".
//
// One stage per line; '#' starts a comment anywhere on a line, blank lines are skipped:
//
//   load 300 nm 16        loading to a depth of 300 nm in 16 steps
//   unload liftoff 12     unloading until the indenter leaves the surface, 12 steps
//   load 15 mN 20         loading until the indenter load is 15 mN, 20 steps
//   unload 1.5 mN 10      unloading to 1.5 mN
//
// Depths (nm, um, µm) are depths of the indenter's lowest point below the original surface;
// loads (mN, uN, µN) are the indenter load, the magnitude of the P column of log.txt.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kestriva {

enum class StageKind : std::uint8_t { kLoad, kUnload };

enum class StageTarget : std::uint8_t {
  kDepth,    // value: depth below the original surface (mm)
  kLoad,     // value: indenter load (mN)
  kLiftoff,  // the load reaches zero (unloading only)
};

struct StagePlan {
  StageKind kind = StageKind::kLoad;
  StageTarget target = StageTarget::kDepth;
  double value = 0.0;      // mm for a depth, mN for a load, 0 for lift-off
  std::int32_t steps = 0;  // 1 .. kMaxStageSteps
  std::int32_t line = 0;   // line of the file (1-based), for messages
};

struct StageFile {
  std::string name;  // the file as given on the command line
  std::vector<StagePlan> stages;
};

inline constexpr std::int32_t kMaxStageSteps = 10000;
// A stage file holds at most as many stages as the stage table of the model.
inline constexpr std::size_t kMaxStageLines = 50;
// A stage file above this size is not a stage file.
inline constexpr std::uintmax_t kMaxStageFileBytes = 1u << 20;

// The stages of the text of a stage file named `name`, in file order. A line that is not UTF-8
// text or not a stage, a first stage that does not load and more than kMaxStageLines stages
// stop the run through StageFileFail.
std::vector<StagePlan> ParseStageLines(std::string_view name, std::string_view text);

// Reads and checks the whole file: a missing or unreadable file, a line that is not UTF-8 text,
// a line that is not a stage and a file without a stage stop the run, naming the file and the
// line. The first stage must load.
StageFile ReadStageFile(const std::filesystem::path& path);

// Stops the run with: kestriva: stage file "NAME", line N: TEXT.
[[noreturn]] void StageFileFail(std::string_view name, std::int32_t line, std::string_view text);

}  // namespace kestriva
