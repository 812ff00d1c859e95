/*
 * Turns the command line into RunOptions, and these into model settings and marker lines for the
 * log and the console. ParseRunOptions walks the arguments once, gives each value to the converter
 * of its option, and checks combinations only after the loop, so the order of the options does not
 * matter. Whatever is not accepted goes to Refuse, which ends the process with the problem and the
 * usage text. ApplyRunOptions then copies the accepted options to the Model, but of the stage file
 * name it keeps only whether one was given.
 */
#include "kestriva/driver/run_options.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "common/fatal.h"

namespace kestriva {
namespace {

constexpr std::string_view kUsage =
    "usage: kestriva [--formulation specified|axisymmetric] [--tip-radius MM] "
    "[--solver progon|sparse] [--stages FILE] [--friction MU] [--events] "
    "[--plasticity deformation|incremental]";

// The attribute lets the converters below end in a call of Refuse without returning a value; it
// relies on common::fatalStop not returning.
[[noreturn]] void Refuse(const std::string& problem) {
  common::fatalStop("kestriva: " + problem + "\n " + std::string(kUsage));
}

Formulation FormulationNamed(std::string_view value) {
  if (value == "specified") return Formulation::kSpecified;
  if (value == "axisymmetric") return Formulation::kAxisymmetric;
  Refuse("--formulation \"" + std::string(value) +
         "\" is not a formulation (specified or axisymmetric)");
}

Plasticity PlasticityNamed(std::string_view value) {
  if (value == "deformation") return Plasticity::kDeformation;
  if (value == "incremental") return Plasticity::kIncremental;
  Refuse("--plasticity \"" + std::string(value) +
         "\" is not a plasticity law (deformation or incremental)");
}

progon::Backend SolverNamed(std::string_view value) {
  if (const auto backend = progon::BackendNamed(value)) return *backend;
  Refuse("--solver \"" + std::string(value) + "\" is not a solver (progon or sparse)");
}

double TipRadius(std::string_view value) {
  double r = 0.0;
  const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), r);
  // from_chars stops at the first character that does not fit, so the comparison with the end of
  // the text refuses "0.5mm", where it stops at the "m".
  if (value.empty() || ec != std::errc() || end != value.data() + value.size()) {
    Refuse("--tip-radius \"" + std::string(value) + "\" is not a number (mm)");
  }
  // from_chars also reads "inf" and "nan"; a NaN is neither below 0 nor above the limit, so only
  // isfinite catches it.
  if (!std::isfinite(r) || r < 0.0 || r > kMaxTipRadius) {
    Refuse("--tip-radius " + std::string(value) + " mm is outside 0 .. " +
           std::to_string(static_cast<int>(kMaxTipRadius)) + " mm");
  }
  return r;
}

// Reads the text as TipRadius does. The result 0 counts as no friction in the formulation check
// and in the log line.
double Friction(std::string_view value) {
  double mu = 0.0;
  const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), mu);
  if (value.empty() || ec != std::errc() || end != value.data() + value.size()) {
    Refuse("--friction \"" + std::string(value) + "\" is not a number");
  }
  if (!std::isfinite(mu) || mu < 0.0 || mu > kMaxFriction) {
    Refuse("--friction " + std::string(value) + " is outside 0 .. " +
           std::to_string(static_cast<int>(kMaxFriction)));
  }
  return mu;
}

// Splits "--name=value" into name and value; a plain "--name" has no value in it.
struct Argument {
  std::string_view name;
  // Empty optional for "--name", but an empty text for "--name=": only the first lets the parser
  // take the next argument as the value.
  std::optional<std::string_view> value;
};

Argument Split(std::string_view arg) {
  // The first "=" splits, so "--stages=a=b" gives the file name "a=b".
  const std::size_t eq = arg.find('=');
  if (arg.rfind("--", 0) != 0 || eq == std::string_view::npos) return {arg, std::nullopt};
  return {arg.substr(0, eq), arg.substr(eq + 1)};
}

}  // namespace

RunOptions ParseRunOptions(std::span<const std::string_view> args) {
  RunOptions options;
  constexpr std::array<std::string_view, 7> kNames = {
      "--formulation", "--tip-radius", "--solver",    "--stages",
      "--friction",    "--events",     "--plasticity"};
  // Runs parallel to kNames: the position of a name there is the position of its flag here, and
  // both spellings of an option share the flag.
  std::array<bool, kNames.size()> seen{};
  for (std::size_t i = 0; i < args.size(); ++i) {
    const Argument a = Split(args[i]);
    const auto known = std::find(kNames.begin(), kNames.end(), a.name);
    if (known == kNames.end()) Refuse("unknown argument \"" + std::string(args[i]) + "\"");
    bool& given = seen[static_cast<std::size_t>(known - kNames.begin())];
    if (given) Refuse(std::string(a.name) + " is given twice");
    given = true;
    if (a.name == "--events") {
      // A switch: it takes no value.
      if (a.value) Refuse("--events takes no value");
      options.events = true;
      continue;
    }
    std::string_view value;
    if (a.value) {
      value = *a.value;
    } else if (i + 1 < args.size()) {
      // Moves i past the value, so that the loop does not read it as an option name.
      value = args[++i];
    } else {
      Refuse(std::string(a.name) + " needs a value");
    }
    if (a.name == "--formulation") {
      options.formulation = FormulationNamed(value);
    } else if (a.name == "--tip-radius") {
      options.tipRadius = TipRadius(value);
    } else if (a.name == "--plasticity") {
      options.plasticity = PlasticityNamed(value);
    } else if (a.name == "--friction") {
      options.friction = Friction(value);
    } else if (a.name == "--stages") {
      // An empty name would otherwise pass for no stage file, which is how ApplyRunOptions and
      // RunKestriva read it.
      if (value.empty()) Refuse("--stages needs the name of a stage file");
      options.stagesFile = std::string(value);
    } else {
      // Only "--solver" is left here; a further name in kNames needs its own branch above, or its
      // value is read as a solver name.
      options.solver = SolverNamed(value);
    }
  }
  if (options.events &&
      (options.stagesFile.empty() || options.formulation != Formulation::kAxisymmetric)) {
    Refuse(
        "--events needs --stages and --formulation axisymmetric (the steps of the other runs "
        "are not cut at contact events)");
  }
  if (options.friction > 0.0 && options.formulation != Formulation::kAxisymmetric) {
    Refuse(
        "--friction needs --formulation axisymmetric (the specified formulation's contact "
        "sticks)");
  }
  if (options.plasticity == Plasticity::kIncremental &&
      options.formulation != Formulation::kAxisymmetric) {
    Refuse(
        "--plasticity incremental needs --formulation axisymmetric (the specified formulation "
        "keeps its secant law)");
  }
  return options;
}

// Gives no line for the specified formulation with tip radius 0 and the progon solver. Friction
// and plasticity need no test there, because ParseRunOptions accepts them only with the
// axisymmetric formulation.
std::string LogOptionsLine(const RunOptions& options) {
  const bool sparse = options.solver == progon::Backend::kSparse;
  if (options.formulation == Formulation::kSpecified && options.tipRadius == 0.0 && !sparse) {
    return {};
  }
  const char* name =
      options.formulation == Formulation::kAxisymmetric ? "axisymmetric" : "specified";
  char radius[32];
  std::snprintf(radius, sizeof radius, "%.9g", options.tipRadius);
  std::string line = std::string(" # formulation ") + name + ", tip radius " + radius + " mm" +
                     (sparse ? ", solver sparse" : "");
  if (options.friction > 0.0) {
    char mu[32];
    std::snprintf(mu, sizeof mu, "%.9g", options.friction);
    line += std::string(", friction ") + mu;
  }
  if (options.plasticity == Plasticity::kIncremental) line += ", plasticity incremental";
  return line;
}

std::string ConsoleSolverLine(const RunOptions& options) {
  if (options.solver != progon::Backend::kSparse) return {};
  return "solver: sparse (CHOLMOD)";
}

void ApplyRunOptions(const RunOptions& options, Model& model) {
  model.formulation = options.formulation;
  model.tipRadius = options.tipRadius;
  model.inpStages = options.stagesFile.empty();
  model.friction = options.friction;
  model.plasticity = options.plasticity;
  model.logEvents = options.events;
  // The solver object is made only for the sparse backend; a null pointer stands for progon.
  model.sparse = options.solver == progon::Backend::kSparse
                     ? std::make_shared<progon::SparseSolver>(progon::Factorisation::kCholesky)
                     : nullptr;
}

}  // namespace kestriva
