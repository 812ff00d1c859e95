// A whole PLOVAR call on the drawing example at several mesh sizes, split into its parts, and
// the element ordering on a fine mesh.
//
// For each size the example's mesh generator (/usr/bin/python3 examples/drawing/drawing_mesh.py
// DIR --nr N) writes the state into a temporary directory; the call's steps then run in
// process: the reader, the element order, the contact records, the iteration loop (flow solves,
// strain trace and thermal line) and the power balance. Counters give the CPU milliseconds of
// the parts per call; the strain trace and the thermal step are timed once more on the
// converged state and multiplied by the number of updates the loop made (the loop times them
// inside its own total). CPU time is used because the wall time of a shared machine is noisy.
// The iteration log of the calls ("solver_1.log") is written to the current directory.
//
// Mesh sizes: --nr 8, 16, 32 give about 250, 1 000 and 4 000 elements; --nr 64 about 16 000.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>

#include "drawing_state.h"
#include "plovar/analysis/iteration.h"
#include "plovar/analysis/power_balance.h"
#include "plovar/analysis/strain_trace.h"
#include "plovar/analysis/thermal_line.h"
#include "plovar/state/contact_records.h"
#include "plovar/state/elem_order.h"
#include "plovar/state/elem_tables.h"
#include "plovar/state/solver_state.h"
#include "plovar/state/solver_tmp.h"

namespace {


// The drawing state as read from the generated exchange file, before the element order; one
// per size, kept for the run.
const plovar::SolverState& ReadState(int nr) {
  static std::map<int, plovar::SolverState> states;
  if (auto it = states.find(nr); it != states.end()) return it->second;
  plovar::SolverState& s = states[nr];
  bench_plovar::ReadDrawingState(nr, s);
  return s;
}

double CpuMs() { return 1e3 * static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

void BM_PlovarCall(benchmark::State& bench) {
  const plovar::SolverState& read = ReadState(static_cast<int>(bench.range(0)));
  double order = 0, loop = 0, balance = 0, trace = 0, thermal = 0;
  std::int32_t updates = 0;
  plovar::SolverState s;
  for (auto _ : bench) {
    s = read;
    double t = CpuMs();
    plovar::ElemOrder(s);
    plovar::ContactIni(s);
    order += CpuMs() - t;
    t = CpuMs();
    plovar::IterSolver(s);
    loop += CpuMs() - t;
    t = CpuMs();
    plovar::PowerBalance(s);
    balance += CpuMs() - t;
  }
  updates = s.updates;
  plovar::SolverState again = s;
  double t = CpuMs();
  plovar::StrainTrace(again);
  trace = CpuMs() - t;
  t = CpuMs();
  plovar::ThermalStep(again);
  thermal = CpuMs() - t;
  const double n = static_cast<double>(bench.iterations());
  bench.counters["nel"] = s.nel;
  bench.counters["iter"] = s.iter;
  bench.counters["order_ms"] = order / n;
  bench.counters["loop_ms"] = loop / n;
  bench.counters["trace_ms"] = trace * updates;
  bench.counters["thermal_ms"] = thermal * updates;
  bench.counters["solve_etc_ms"] = loop / n - (trace + thermal) * updates;
  bench.counters["balance_ms"] = balance / n;
}

void BM_ElemOrder(benchmark::State& bench) {
  const plovar::SolverState& read = ReadState(static_cast<int>(bench.range(0)));
  plovar::SolverState s;
  for (auto _ : bench) {
    bench.PauseTiming();
    s = read;
    bench.ResumeTiming();
    plovar::ElemOrder(s);
  }
  bench.counters["nel"] = s.nel;
}

BENCHMARK(BM_PlovarCall)->Arg(8)->Arg(16)->Arg(32)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(1);
BENCHMARK(BM_ElemOrder)->Arg(32)->Arg(64)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace

BENCHMARK_MAIN();
