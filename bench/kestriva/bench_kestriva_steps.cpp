// The elastic-plastic analysis on the grid of the shipped indentation example: the element
// routine over all elements, one frontal solve, one nodal stress update, and a whole first
// loading step (secant iterations with the contact release loop). Reports the number of
// elements, equations and the linear solves of the step.

#include <benchmark/benchmark.h>

#include <array>
#include <filesystem>
#include <string>

#include "kestriva/analysis/contact_check.h"
#include "kestriva/analysis/el_data_ini_solver.h"
#include "kestriva/analysis/elem_matrix.h"
#include "kestriva/analysis/loading_step.h"
#include "kestriva/analysis/nodal_stress.h"
#include "kestriva/model/data_ini.h"
#include "kestriva/model/element_data_ini.h"
#include "kestriva/model/gen_grid.h"
#include "kestriva/model/grid_adapt.h"

namespace {

using kestriva::Model;

// The example's model after the preparation stages, at the first step of the first stage.
Model ExampleModel() {
  Model m;
  kestriva::DataIni(m, std::filesystem::path(PROJECT_SOURCE_DIR_PATH) /
                           "examples/indentation/inp.dat");
  kestriva::GenGrid(m);
  kestriva::GridAdapt(m);
  kestriva::ELEMENT_DATA_INI(m);
  kestriva::ELDataIniSolver(m);
  m.iLoad = 1;
  return m;
}

// Counts the linear solves of the solver instead of printing their iteration lines.
class CountingReport final : public kestriva::SolverReport {
 public:
  void Iteration(std::int32_t, double, double) override { ++solves_; }
  void ElasticSolveDone() override { ++solves_; }
  std::int64_t solves() const { return solves_; }

 private:
  std::int64_t solves_ = 0;
};

void Sizes(benchmark::State& state, const Model& m) {
  state.counters["elements"] = m.ne;
  state.counters["equations"] = m.neq;
}

void BM_ElemMatrixAllElements(benchmark::State& state) {
  const Model m = ExampleModel();
  std::array<double, 64> K{};
  std::array<double, 8> f{};
  for (auto _ : state) {
    for (std::int32_t e = 1; e <= m.ne; ++e) {
      kestriva::ElemMatrix(m, e, K, f);
      benchmark::DoNotOptimize(K.data());
    }
  }
  Sizes(state, m);
}
BENCHMARK(BM_ElemMatrixAllElements)->Unit(benchmark::kMillisecond);

void BM_FrontalSolve(benchmark::State& state) {
  Model m = ExampleModel();
  kestriva::GenBoundCondN(m);
  for (auto _ : state) kestriva::SolveFrontal(m);
  Sizes(state, m);
}
BENCHMARK(BM_FrontalSolve)->Unit(benchmark::kMillisecond);

void BM_NodalStressN(benchmark::State& state) {
  Model m = ExampleModel();
  kestriva::GenBoundCondN(m);
  kestriva::SolveFrontal(m);
  for (std::int32_t i = 1; i <= m.nn; ++i) {
    m.node(i).ux = m.ux(i);
    m.node(i).uy = m.uy(i);
  }
  for (auto _ : state) kestriva::NodalStressN(m);
  Sizes(state, m);
}
BENCHMARK(BM_NodalStressN)->Unit(benchmark::kMillisecond);

// The first loading step of the example: GenBoundCondN, Solver and the release loop.
void BM_FirstLoadingStep(benchmark::State& state) {
  const Model start = ExampleModel();
  std::int64_t solves = 0;
  std::int32_t solverCalls = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Model m = start;
    state.ResumeTiming();
    CountingReport report;
    kestriva::GenBoundCondN(m);
    std::int32_t calls = 0;
    do {
      kestriva::Solver(m, report);
      ++calls;
    } while (kestriva::CheckContactN(m).reSolve);
    solverCalls = calls;
    solves = report.solves();
  }
  Sizes(state, start);
  state.counters["Solver calls"] = static_cast<double>(solverCalls);
  state.counters["linear solves"] = static_cast<double>(solves);
}
BENCHMARK(BM_FirstLoadingStep)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
