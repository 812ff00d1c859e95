#include "kestriva/driver/stage_file_stages.h"

#include <cmath>
#include <string>
#include <vector>

#include "common/fatal.h"
#include "kestriva/analysis/contact_force.h"
#include "kestriva/analysis/load_target_search.h"
#include "kestriva/analysis/loading_step.h"
#include "kestriva/analysis/unloading_step.h"
#include "kestriva/driver/console.h"
#include "kestriva/driver/stage_steps.h"
#include "kestriva/model/grid_position.h"
#include "kestriva/model/pivot_causes.h"

namespace kestriva {
namespace {

// The state at the start of a step, from which every trial of a load-target step is solved.
struct StepStart {
  std::vector<Node> nodes;
  double dH = 0.0, yTip = 0.0, P = 0.0, Ssr = 0.0, F = 0.0, SiMean = 0.0, EiMean = 0.0;
  bool reSolve = false;
  std::int32_t nContact = 0;
};

StepStart Keep(const Model& m) {
  return StepStart{m.nodes, m.dH,     m.yTip,   m.P,       m.Ssr,
                   m.F,     m.SiMean, m.EiMean, m.reSolve, m.nContact};
}

void Restore(Model& m, const StepStart& s) {
  m.nodes = s.nodes;
  m.dH = s.dH;
  m.yTip = s.yTip;
  m.P = s.P;
  m.Ssr = s.Ssr;
  m.F = s.F;
  m.SiMean = s.SiMean;
  m.EiMean = s.EiMean;
  m.reSolve = s.reSolve;
  m.nContact = s.nContact;
}

// The indenter load (mN): the log's P is negative while the indenter presses.
double IndenterLoad(const Model& m) { return -m.P; }

std::string Show(double v) { return FreeFormat(v); }

// Names the stage line and the step in the message of a fatal stop within it.
void EnterStageStep(const Model& m, const StageFile& file, const StagePlan& plan) {
  common::setStopContext("stage file \"" + file.name + "\", line " + std::to_string(plan.line) +
                         ", step " + std::to_string(m.iStep) + "; " + LikelyPivotCauses(m));
}

// Deepest depth a load search may try: within the specimen's thickness and with the cone's
// contact radius within its width.
double DeepestTrialDepth(const Model& m) {
  const double thickness = m.nPeriod * (m.hLayer1 + m.hLayer2);
  return 0.99 * std::min(thickness, m.Width / std::tan(m.alpha));
}

// First depth change tried for a loading step to the load `target`: the load grows about as
// the square of the depth; from zero load, the depth of the elastic cone of the top material,
// P = (2/pi) E* tan(alpha) h^2, which a plastic specimen passes before it reaches the load.
double FirstLoadingTrial(const Model& m, double startLoad, double target) {
  if (startLoad > 0.0 && m.dH > 0.0) {
    return std::max(m.dH * (std::sqrt(target / startLoad) - 1.0), 1.0e-3 * m.dH);
  }
  const Material& top = m.mat(2);
  const double Estar = top.E / (1.0 - top.nu * top.nu);
  const double newton = target / 1000.0;
  return std::sqrt(newton / (2.0 / m.pi * Estar * std::tan(m.alpha)));
}

// The load at the end of step k of n from `from` to `to`: equal shares of the change, the last
// step exactly at `to`.
double ShareOf(double from, double to, std::int32_t k, std::int32_t n) {
  return k == n ? to : from + k * (to - from) / n;
}

class StageRunner {
 public:
  StageRunner(Model& model, RunFiles& files, const StageFile& file)
      : m_(model), files_(files), file_(file) {}

  void Run() {
    SaveGridPositions(m_);
    m_.nLoad = static_cast<std::int32_t>(file_.stages.size());
    m_.kUnload = 1;
    for (m_.iLoad = 1; m_.iLoad <= m_.nLoad; ++m_.iLoad) {
      const StagePlan& plan = file_.stages[static_cast<std::size_t>(m_.iLoad - 1)];
      m_.nStep = plan.steps;
      Say("Load", m_.iLoad);
      if (plan.kind == StageKind::kLoad) {
        Loading(plan);
      } else {
        Unloading(plan);
      }
    }
    if (unsettled_ > 0) Say("unsettled steps =", unsettled_, "(marked with # in log.txt)");
  }

 private:
  [[noreturn]] void Fail(const StagePlan& plan, const std::string& text) const {
    common::setStopContext("");
    StageFileFail(file_.name, plan.line, text);
  }

  void RequireBeyondStart(const StagePlan& plan, bool loading) const {
    const double load = IndenterLoad(m_);
    const std::string at = loading ? "the loading resumes from" : "the unloading starts at";
    if (plan.target == StageTarget::kDepth) {
      const bool ok = loading ? plan.value > m_.dH : plan.value < m_.dH;
      if (!ok) {
        Fail(plan, "depth " + Show(plan.value) + " mm is not " + (loading ? "below" : "above") +
                       " the depth " + at + ", " + Show(m_.dH) + " mm");
      }
    } else if (plan.target == StageTarget::kLoad) {
      const bool ok = loading ? plan.value > load : plan.value < load;
      if (!ok) {
        Fail(plan, "load " + Show(plan.value) + " mN is not " + (loading ? "above" : "below") +
                       " the load " + at + ", " + Show(load) + " mN");
      }
    }
  }

  void Loading(const StagePlan& plan) {
    // A loading after an unloading resumes from the deepest point, as a reload of "inp.dat"
    // does: the loading solution depends on the depth and the contact set only.
    if (unloaded_) {
      m_.dH = m_.dHMax;
      m_.P = m_.PMax;
      unloaded_ = false;
    }
    RequireBeyondStart(plan, true);
    const double depthStep = (plan.value - m_.dH) / plan.steps;
    const double startLoad = IndenterLoad(m_);
    for (m_.iStep = 1; m_.iStep <= plan.steps; ++m_.iStep) {
      Say("iStep", m_.iStep);
      EnterStageStep(m_, file_, plan);
      Unsettled unsettled;
      if (plan.target == StageTarget::kDepth) {
        ConsoleSolverReport console;
        SolveLoadingStep(m_, m_.dH + depthStep, console, unsettled);
      } else {
        const double target = ShareOf(startLoad, plan.value, m_.iStep, plan.steps);
        unsettled = LoadingToLoad(plan, target);
      }
      if (unsettled.any) ++unsettled_;
      LoadingStepMessage(m_, unsettled);
      LogEvents(m_, files_);
      ReportStep(m_);
      SaveStepState(m_);
      LogStep(m_, files_, unsettled);
      common::setStopContext("");
    }
    EndLoadingStage(m_, files_);
  }

  // One loading step that ends at the load `target`; the model holds the solution found.
  Unsettled LoadingToLoad(const StagePlan& plan, double target) {
    const StepStart start = Keep(m_);
    LoadSearch search;
    search.startLoad = IndenterLoad(m_);
    search.target = target;
    search.firstTrial = FirstLoadingTrial(m_, search.startLoad, target);
    search.maxDistance = DeepestTrialDepth(m_) - start.dH;
    search.quadratic = true;
    Unsettled unsettled;
    const LoadSearchResult found = SearchLoad(search, [&](double distance) {
      Restore(m_, start);
      QuietSolverReport quiet;
      unsettled = Unsettled{};
      SolveLoadingStep(m_, start.dH + distance, quiet, unsettled);
      ContactForce(m_);
      return IndenterLoad(m_);
    });
    if (found.beyond) {
      Fail(plan, "the load of " + Show(target) + " mN is not reached before the indenter " +
                     "leaves the specimen (at a depth of " + Show(start.dH + found.distance) +
                     " mm the load is " + Show(found.load) + " mN)");
    }
    return unsettled;
  }

  void Unloading(const StagePlan& plan) {
    RequireBeyondStart(plan, false);
    UnloadIni(m_);
    const double depthStep = (plan.value - m_.dH) / plan.steps;
    const double startLoad = IndenterLoad(m_);
    const double target = plan.target == StageTarget::kLiftoff ? 0.0 : plan.value;
    double lastDistance = 0.1 * m_.dH / plan.steps;
    for (m_.iStep = 1; m_.iStep <= plan.steps; ++m_.iStep) {
      Say("iStep", m_.iStep);
      EnterStageStep(m_, file_, plan);
      if (plan.target == StageTarget::kDepth) {
        ConsoleSolverReport console;
        SolveUnloadingStep(m_, depthStep, console);
      } else {
        const double load = ShareOf(startLoad, target, m_.iStep, plan.steps);
        lastDistance = UnloadingToLoad(load, lastDistance);
      }
      UnloadingStepMessage(m_);
      LogEvents(m_, files_);
      ReportStep(m_);
      LogStep(m_, files_);
      common::setStopContext("");
      if (plan.target == StageTarget::kDepth && m_.nContact <= 1) break;
    }
    EndUnloadingStage(m_, files_);
    unloaded_ = true;
  }

  // One unloading step that ends at the load `target`; returns the distance the indenter rose.
  double UnloadingToLoad(double target, double firstTrial) {
    const StepStart start = Keep(m_);
    LoadSearch search;
    search.startLoad = IndenterLoad(m_);
    search.target = target;
    search.firstTrial = firstTrial;
    search.maxDistance = start.dH;
    search.quadratic = false;
    const LoadSearchResult found = SearchLoad(search, [&](double distance) {
      Restore(m_, start);
      QuietSolverReport quiet;
      SolveUnloadingStep(m_, -distance, quiet);
      ContactForce(m_);
      return IndenterLoad(m_);
    });
    return found.distance;
  }

  Model& m_;
  RunFiles& files_;
  const StageFile& file_;
  std::int32_t unsettled_ = 0;
  bool unloaded_ = false;  // the last stage unloaded
};

}  // namespace

void RunStageFile(Model& model, RunFiles& files, const StageFile& stageFile) {
  StageRunner(model, files, stageFile).Run();
}

}  // namespace kestriva
