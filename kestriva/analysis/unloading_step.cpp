#include "kestriva/analysis/unloading_step.h"

#include "kestriva/analysis/elem_matrix.h"
#include "kestriva/analysis/formulation_kernel.h"
#include "kestriva/analysis/nodal_stress.h"
#include "kestriva/analysis/state_fields.h"
#include "kestriva/model/boundary_codes.h"

namespace kestriva {

namespace {

// unl = sav + sum; epsI and sigI are sav - sum, not below 0.
void CombineSavedAndSums(Node& n) {
  for (const StateField& f : kStateFields) {
    if (f.group == &NodeUnload::sigI || f.group == &NodeUnload::epsI) {
      const double v = n.sav.*f.saved - n.sum.*f.group;
      n.unl.*f.group = v <= 0.0 ? 0.0 : v;
    } else {
      n.unl.*f.group = n.sav.*f.saved + n.sum.*f.group;
    }
  }
}

}  // namespace

// The unloaded state starts as the saved state, so that a stage that makes no step (kUnload or
// nStep 0) ends with the state it started from instead of the one of an earlier stage.
void UnloadIni(Model& model) {
  for (Node& n : model.nodes) {
    n.sum = NodeUnload{};
    CombineSavedAndSums(n);
  }
}

void GenBoundCondR(Model& model) {
  UnloadBy(model, model.dLoad(model.iLoad) / (model.kUnload * model.nStep));
}

void UnloadBy(Model& model, double g) {
  model.dH = model.dH + g;
  model.yTip = model.Ymax - model.dH;
  for (Node& n : model.nodes) {
    if (BoundaryRuleOf(n.code).underIndenter) {
      n.uy = -g;
      n.ux = 0.0;
      n.face = FaceHold{};
    }
  }
}

void SolverR(Model& model, SolverReport& report) {
  model.initialStrainLoad = false;
  NodalStressR(model);
  SolveFrontal(model);
  for (std::int32_t i = 1; i <= model.nn; ++i) {
    Node& n = model.node(i);
    n.ux = model.ux(i);
    n.uy = model.uy(i);
  }
  KernelOf(model.formulation).TakeReactions(model);
  NodalStressR(model);
  report.ElasticSolveDone();
}

void AccumUnload(Model& model) {
  for (Node& n : model.nodes) {
    for (const StateField& f : kStateFields) n.sum.*f.group += n.*f.current;
  }
}

void UpdateUnloadState(Model& model) {
  for (Node& n : model.nodes) {
    CombineSavedAndSums(n);
    for (const StateField& f : kStateFields) n.*f.current = n.unl.*f.group;
  }
}

void ResidualStrain(Model& model) {
  const std::array<Material, 2> laws = LawMaterials(model);
  for (Node& n : model.nodes) {
    const double E = common::At1(std::span<const Material>(laws), n.layer).E;
    const double r = n.sav.epsI - n.sav.sigI / E;
    n.epsRes = r > kResidualStrainMin ? r : 0.0;
    n.epsIUnl = n.sav.epsI;
    n.sigIUnl = n.sav.sigI;
  }
}

void EndUnload(Model& model) {
  for (Node& n : model.nodes) {
    for (const StateField& f : kStateFields) {
      n.*f.current = n.unl.*f.group;
      n.sav.*f.saved = n.unl.*f.group;
    }
  }
}

}  // namespace kestriva
