// progon on the plate of plate_problem.h, with the one-pivot update (path 0) and the blocked
// update (path 1). Reports the time per solve, the front width and the elimination rate:
// 2 * rows * columns floating point operations per pivot.

#include <benchmark/benchmark.h>

#include "plate_problem.h"

namespace {

using progon_bench::eliminationFlops;
using progon_bench::Plate;

void BM_ProgonPlate(benchmark::State& state) {
  Plate plate(static_cast<std::int32_t>(state.range(0)));
  progon::Problem problem = plate.problem();
  problem.update = state.range(1) == 0 ? progon::UpdatePath::OnePivot : progon::UpdatePath::Blocked;
  progon::MarkLastNodes(problem);
  const progon::Sizes sizes = progon::ProgonSize(problem, 1, problem.memlim);
  for (auto& v : plate.elnod) v = std::abs(v);
  const double flops = eliminationFlops(problem, sizes);
  const progon::ElementRoutine element = [&plate](std::int32_t e, std::span<double> est,
                                                  std::span<double> r,
                                                  std::int32_t) { plate.element(e, est, r); };
  for (auto _ : state) {
    progon::progon(problem, element);
    benchmark::DoNotOptimize(plate.vpValueSlv.data());
  }
  state.counters["front"] = sizes.nfront;
  state.counters["neq"] = problem.neq();
  state.counters["GFLOP/s"] =
      benchmark::Counter(flops * 1e-9, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["tip_u1"] = plate.vpValueSlv[static_cast<std::size_t>(plate.n) * plate.n - 1];
}

// A sweep over front widths (about 2n + 4 equations): the one-pivot and the blocked time side by
// side set kBlockedFrontMin, the narrowest front for which the blocked update is not the slower.
BENCHMARK(BM_ProgonPlate)
    ->ArgNames({"n", "path"})
    ->ArgsProduct({{25, 40, 50, 60, 70, 80, 90, 100, 110, 125, 150, 200}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

}  // namespace

BENCHMARK_MAIN();
