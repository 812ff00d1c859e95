#pragma once
// The command line of the indentation program.

#include <span>
#include <string>
#include <string_view>

#include "kestriva/model/model.h"
#include "progon/backend.h"

namespace kestriva {

// What the command line chooses for the run; without arguments the run of the stage routines
// with the sharp cone.
struct RunOptions {
  Formulation formulation = Formulation::kSpecified;
  double tipRadius = 0.0;                             // mm
  progon::Backend solver = progon::Backend::kProgon;  // the back end of the linear solves
  double friction = 0.0;     // Coulomb coefficient of the indenter surface (axisymmetric only)
  std::string stagesFile{};  // the stage file that replaces the stages of "inp.dat"; empty: none
  bool events = false;       // also log the states at contact events inside the steps
  // The plasticity law of the axisymmetric formulation: deformation theory (the default) or
  // incremental J2 flow with radial return.
  Plasticity plasticity = Plasticity::kDeformation;
};

// Largest friction coefficient taken: far beyond sticking already.
inline constexpr double kMaxFriction = 10.0;

// Largest tip radius taken (mm): a sphere larger than a metre is not an indenter.
inline constexpr double kMaxTipRadius = 1000.0;

// Reads "--formulation specified|axisymmetric", "--tip-radius MM", "--solver progon|sparse" and
// "--stages FILE" (kestriva/model/stage_file.h), "--friction MU" (0 .. kMaxFriction, only
// with the axisymmetric formulation) and "--plasticity deformation|incremental" (incremental
// only with the axisymmetric formulation), also written "--option=value". An unknown argument, a
// missing or bad value or an option given twice stops the program with a message naming the
// option, before any file is read or written.
RunOptions ParseRunOptions(std::span<const std::string_view> args);

// The marker line of log.txt that names the options of a run other than the default one:
// " # formulation axisymmetric, tip radius R mm" with ", solver sparse" after it when the sparse
// back end solves, ", friction MU" when friction is not 0 and ", plasticity incremental" under
// incremental plasticity (empty for the default run, whose
// log stays as it always was). It starts with "#" after the blank, so readers of the result
// lines skip it.
std::string LogOptionsLine(const RunOptions& options);

// The console line that names a back end other than progon ("solver: sparse (CHOLMOD)"); empty
// with progon, whose console output stays as it always was.
std::string ConsoleSolverLine(const RunOptions& options);

// The options into the model of the run; the sparse back end gets its solver here.
void ApplyRunOptions(const RunOptions& options, Model& model);

}  // namespace kestriva
