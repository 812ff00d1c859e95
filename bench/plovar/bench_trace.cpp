// Cost of the two point-locating updates of a forming step, StrainTrace and ThermalStep, on
// the drawing example at several mesh sizes. Both locate their points through the bucket index
// of PointLocator (point_location.h), built once per update; with the full scan their cost grew
// with the number of points times the number of elements.
//
// For each size the benchmark writes the example state with the example's mesh generator
// (/usr/bin/python3 examples/drawing/drawing_mesh.py DIR --nr N) into a temporary directory, runs the
// call up to the converged flow field (tables, reader, element order, contact records and the
// iteration loop) there, and then times the two updates on that field.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "drawing_state.h"
#include "plovar/analysis/iteration.h"
#include "plovar/analysis/strain_trace.h"
#include "plovar/analysis/thermal_line.h"
#include "plovar/state/contact_records.h"
#include "plovar/state/elem_order.h"
#include "plovar/state/elem_tables.h"
#include "plovar/state/solver_state.h"
#include "plovar/state/solver_tmp.h"

namespace {


// The converged drawing step with nr radial cells, built once per size.
// The example state at a mesh size, run up to its converged flow field (element order,
// contact records and the iteration loop; the loop's log goes to the current directory).
const plovar::SolverState& DrawingState(int nr) {
  static std::map<int, std::unique_ptr<plovar::SolverState>> states;
  auto& state = states[nr];
  if (state) return *state;
  state = std::make_unique<plovar::SolverState>();
  plovar::SolverState& s = *state;
  bench_plovar::ReadDrawingState(nr, s);
  plovar::ElemOrder(s);
  plovar::ContactIni(s);
  plovar::IterSolver(s);
  return s;
}

void SetCounters(benchmark::State& bench, const plovar::SolverState& s) {
  bench.counters["nel"] = s.nel;
  bench.counters["ncorn"] = s.ncorn;
  bench.counters["nnod"] = s.nnod;
}

void BM_StrainTrace(benchmark::State& bench) {
  const plovar::SolverState& converged = DrawingState(static_cast<int>(bench.range(0)));
  plovar::SolverState s = converged;
  for (auto _ : bench) {
    plovar::StrainTrace(s);
    benchmark::DoNotOptimize(s.epi.span().data());
  }
  SetCounters(bench, s);
}

void BM_ThermalStep(benchmark::State& bench) {
  const plovar::SolverState& converged = DrawingState(static_cast<int>(bench.range(0)));
  plovar::SolverState s = converged;
  for (auto _ : bench) {
    plovar::ThermalStep(s);
    benchmark::DoNotOptimize(s.temp.span().data());
  }
  SetCounters(bench, s);
}

BENCHMARK(BM_StrainTrace)->Arg(4)->Arg(8)->Arg(12)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThermalStep)->Arg(4)->Arg(8)->Arg(12)->Arg(16)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
