#pragma once
// The pieces of a load step shared by the stages of "inp.dat" and those of a stage file: the
// solve of a loading and of an unloading step with their contact releases, the console report
// and the log line of a finished step.

#include <cstdint>
#include <string>

#include "kestriva/analysis/solver_report.h"
#include "kestriva/driver/run_files.h"
#include "kestriva/model/model.h"

namespace kestriva {

// Criteria of a Solver call that stopped at its iteration limit with a threshold not met.
struct Unsettled {
  bool any = false;
  double Krit_Gs = 0.0;
  double Krit_U = 0.0;
};

// A loading step to `depth` by the contact rule of the formulation (ContactRule::Advance): each
// placement of the indenter is followed by the secant-modulus solution and the release of
// contact nodes under tension, repeated until no node is released. A Solver call that stopped
// at its iteration limit is kept in `unsettled`.
void SolveLoadingStep(Model& model, double depth, SolverReport& report, Unsettled& unsettled);

// An unloading step that raises the indenter by -g (g < 0) by the contact rule of the
// formulation (ContactRule::Unload): each elastic solve on the deformed geometry has its
// increments summed into the unloaded state; then the release of contact nodes.
void SolveUnloadingStep(Model& model, double g, SolverReport& report);

// The step's line of log.txt, followed by the marker of an unsettled step.
void LogStep(const Model& m, RunFiles& files, const Unsettled& unsettled = {});

// With Model::logEvents, the lines of the contact events inside the step just solved, each with
// its marker, in order (before the step's own line).
void LogEvents(const Model& m, RunFiles& files);

// Force evaluation of a finished step: the step result line on the console.
void ReportStep(Model& model);

// The console message of a solved loading step: "Solver ...... OK" or, for a step with a
// Solver call that did not settle, both criteria of that call against their thresholds.
void LoadingStepMessage(const Model& m, const Unsettled& u);

// The console message of a solved unloading step.
void UnloadingStepMessage(const Model& m);

// The end of a loading stage: the result files started (RunFiles::Start), the visual file of
// the stage, and the step values kept as those of the deepest point (dHMax, PMax, ...).
void EndLoadingStage(Model& model, RunFiles& files);

// The end of an unloading stage: the result files started, the visual file of the stage, the
// residual strain and the unloaded state kept as the saved one.
void EndUnloadingStage(Model& model, RunFiles& files);

// A SolverReport that reports nothing: the trial solves of a step that ends at a load.
class QuietSolverReport final : public SolverReport {
 public:
  void Iteration(std::int32_t, double, double) override {}
  void ElasticSolveDone() override {}
};

}  // namespace kestriva
