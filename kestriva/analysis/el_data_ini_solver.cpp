/*
 * Prepares a Model for the frontal solve and frees the solution vector afterwards. ELDataIniSolver
 * sets the sizes first, because the allocation that follows takes its length from neq. The nodal
 * history is then cleared and the depth changes of the stages are filled in.
 */
#include "kestriva/analysis/el_data_ini_solver.h"

#include <new>

#include "common/fatal.h"
#include "kestriva/analysis/quad_element.h"
#include "kestriva/model/load_schedule.h"

namespace kestriva {

namespace {

void SetProblemSizes(Model& m) {
  m.nel = m.ne;
  m.nnel = kNen;
  m.nnod = m.nn;
  m.ncel = 0;
  m.ncn = kElemDofs;
  m.neq = 2 * m.nn;
  m.elnod.resize(static_cast<std::size_t>(m.nel) * kNen);
  const common::MatrixView<std::int32_t> elnod(m.elnod, kNen);
  for (std::int32_t e = 1; e <= m.nel; ++e) {
    for (std::int32_t s = 1; s <= kNen; ++s) elnod(s, e) = m.elem(e).corner(s);
  }
}

void AllocateSolverVector(Model& m) {
  try {
    m.vpValueSlv.assign(static_cast<std::size_t>(m.neq), 0.0);
  } catch (const std::bad_alloc&) {
    common::fatalStop("error in allocate vpValueSlv");
  }
}

void FindAxisTop(Model& m) {
  // The search starts at -1000, so the axis nodes must lie at or above that height; without one
  // the value stays -1000.
  m.yAxisTop = -1000.0;
  for (const Node& n : m.nodes) {
    if (n.x <= kAxisTol && n.y >= m.yAxisTop) m.yAxisTop = n.y;
  }
}

}  // namespace

void FillDLoadEff(Model& m) {
  for (std::int32_t i = 1; i <= m.nLoad; ++i) m.dLoadEff(i) = EffectiveDepthChange(m, i);
}

void ELDataIniSolver(Model& m) {
  m.maxIter = 30;
  SetProblemSizes(m);
  AllocateSolverVector(m);
  m.yTip = m.Ymax;
  for (Node& n : m.nodes) {
    n.epsRes = 0.0;
    n.epsIUnl = 0.0;
    n.sigIUnl = 0.0;
  }
  FindAxisTop(m);
  FillDLoadEff(m);
}

// Swapping with an empty temporary gives the storage up, whereas clear() would keep the capacity.
void ReleaseSolverVector(Model& m) { std::vector<double>().swap(m.vpValueSlv); }

}  // namespace kestriva
