// progon side by side with the sparse direct solvers a user would pick instead, CHOLMOD
// (symmetric, supernodal Cholesky with its own fill-reducing order) and UMFPACK (unsymmetric
// multifrontal LU), on the same plate systems of plate_problem.h from 5 000 to 180 000
// unknowns. Each timing covers what a user would call: progon with its sizing pass, CHOLMOD's
// analysis, factorisation and solve, UMFPACK's symbolic and numeric factorisation and solve. The
// counter rel_residual is |b - A x| / |b| in double precision on the assembled matrix; flops is
// the floating point operations of the factorisation as each solver counts them (progon: 2 *
// rows * columns per pivot), the measure of what the element order or the fill-reducing order
// leaves to do.
// progon runs with its one-pivot update (path 0) and its blocked update (path 1), both on one
// core with no BLAS. The BLAS under CHOLMOD and UMFPACK is held to one thread when it is
// OpenBLAS, for a comparison on one core.

#include <benchmark/benchmark.h>

extern "C" {
#include <cholmod.h>
#include <umfpack.h>
}

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

#include "plate_problem.h"

namespace {

using progon_bench::kUnknowns;
using progon_bench::OneBlasThread;
using progon_bench::Plate;

// The assembled plate: A in compressed columns (all entries), b, and the plate for progon.
struct Assembled {
  std::unique_ptr<Plate> plate;
  std::int32_t n = 0;
  std::vector<int> colStart, rowIndex;
  std::vector<double> value, b;
};

// Equation of element unknown k (0-based) of element e: u1 of the four nodes, then u2.
std::int32_t Equation(const Plate& p, std::int32_t e, int k) {
  const std::int32_t node = std::abs(p.elnod[static_cast<std::size_t>(4 * (e - 1) + k % 4)]);
  return k < 4 ? node : p.n * p.n + node;
}

const Assembled& System(std::int32_t nodesPerSide) {
  static std::map<std::int32_t, Assembled> systems;
  if (auto it = systems.find(nodesPerSide); it != systems.end()) return it->second;
  Assembled& a = systems[nodesPerSide];
  a.plate = std::make_unique<Plate>(nodesPerSide);
  const Plate& p = *a.plate;
  a.n = 2 * p.n * p.n;
  std::vector<std::map<int, double>> columns(static_cast<std::size_t>(a.n));
  a.b.assign(static_cast<std::size_t>(a.n), 0.0);
  std::vector<double> est(kUnknowns * kUnknowns), r(kUnknowns);
  const std::int32_t nel = (p.n - 1) * (p.n - 1);
  for (std::int32_t e = 1; e <= nel; ++e) {
    std::fill(est.begin(), est.end(), 0.0);
    std::fill(r.begin(), r.end(), 0.0);
    p.element(e, est, r);
    for (int l = 0; l < kUnknowns; ++l) {
      const std::int32_t j = Equation(p, e, l) - 1;
      a.b[static_cast<std::size_t>(j)] += r[static_cast<std::size_t>(l)];
      for (int k = 0; k < kUnknowns; ++k) {
        columns[static_cast<std::size_t>(j)][Equation(p, e, k) - 1] +=
            est[static_cast<std::size_t>(k + l * kUnknowns)];
      }
    }
  }
  a.colStart.push_back(0);
  for (const auto& column : columns) {
    for (const auto& [i, v] : column) {
      a.rowIndex.push_back(i);
      a.value.push_back(v);
    }
    a.colStart.push_back(static_cast<int>(a.rowIndex.size()));
  }
  return a;
}

double RelativeResidual(const Assembled& a, const double* x) {
  std::vector<double> res = a.b;
  for (std::int32_t j = 0; j < a.n; ++j) {
    for (int k = a.colStart[static_cast<std::size_t>(j)]; k < a.colStart[static_cast<std::size_t>(j) + 1]; ++k) {
      res[static_cast<std::size_t>(a.rowIndex[static_cast<std::size_t>(k)])] -=
          a.value[static_cast<std::size_t>(k)] * x[j];
    }
  }
  double rr = 0, bb = 0;
  for (std::size_t i = 0; i < res.size(); ++i) {
    rr += res[i] * res[i];
    bb += a.b[i] * a.b[i];
  }
  return std::sqrt(rr / bb);
}

void Counters(benchmark::State& bench, const Assembled& a, double residual, double flops) {
  bench.counters["neq"] = a.n;
  bench.counters["rel_residual"] = residual;
  bench.counters["flops"] = flops;
}

void BM_Progon(benchmark::State& bench) {
  const Assembled& a = System(static_cast<std::int32_t>(bench.range(0)));
  Plate& plate = *a.plate;
  progon::Problem problem = plate.problem();
  problem.update = bench.range(1) == 0 ? progon::UpdatePath::OnePivot : progon::UpdatePath::Blocked;
  const progon::ElementRoutine element = [&plate](std::int32_t e, std::span<double> est,
                                                  std::span<double> r,
                                                  std::int32_t) { plate.element(e, est, r); };
  progon::MarkLastNodes(problem);
  const progon::Sizes sizes = progon::ProgonSize(problem, 1, problem.memlim);
  for (auto& v : plate.elnod) v = std::abs(v);
  const double flops = progon_bench::eliminationFlops(problem, sizes);
  for (auto _ : bench) {
    progon::progon(problem, element);
    benchmark::DoNotOptimize(plate.vpValueSlv.data());
  }
  Counters(bench, a, RelativeResidual(a, plate.vpValueSlv.data()), flops);
}

void BM_Cholmod(benchmark::State& bench) {
  OneBlasThread();
  const Assembled& a = System(static_cast<std::int32_t>(bench.range(0)));
  cholmod_common common;
  cholmod_start(&common);
  cholmod_sparse A{};
  A.nrow = A.ncol = static_cast<std::size_t>(a.n);
  A.nzmax = a.value.size();
  A.p = const_cast<int*>(a.colStart.data());
  A.i = const_cast<int*>(a.rowIndex.data());
  A.x = const_cast<double*>(a.value.data());
  A.stype = 1;  // symmetric: the upper triangle is used
  A.itype = CHOLMOD_INT;
  A.xtype = CHOLMOD_REAL;
  A.dtype = CHOLMOD_DOUBLE;
  A.sorted = 1;
  A.packed = 1;
  cholmod_dense* b = cholmod_zeros(A.nrow, 1, CHOLMOD_REAL, &common);
  std::copy(a.b.begin(), a.b.end(), static_cast<double*>(b->x));
  cholmod_dense* x = nullptr;
  for (auto _ : bench) {
    cholmod_factor* L = cholmod_analyze(&A, &common);
    cholmod_factorize(&A, L, &common);
    if (x != nullptr) cholmod_free_dense(&x, &common);
    x = cholmod_solve(CHOLMOD_A, L, b, &common);
    cholmod_free_factor(&L, &common);
  }
  if (common.status != CHOLMOD_OK || x == nullptr) bench.SkipWithError("CHOLMOD failed");
  else Counters(bench, a, RelativeResidual(a, static_cast<const double*>(x->x)), common.fl);
  cholmod_free_dense(&x, &common);
  cholmod_free_dense(&b, &common);
  cholmod_finish(&common);
}

void BM_Umfpack(benchmark::State& bench) {
  OneBlasThread();
  const Assembled& a = System(static_cast<std::int32_t>(bench.range(0)));
  std::vector<double> x(static_cast<std::size_t>(a.n));
  int status = UMFPACK_OK;
  std::vector<double> info(UMFPACK_INFO, 0.0);
  for (auto _ : bench) {
    void* symbolic = nullptr;
    void* numeric = nullptr;
    status = umfpack_di_symbolic(a.n, a.n, a.colStart.data(), a.rowIndex.data(), a.value.data(),
                                 &symbolic, nullptr, nullptr);
    if (status == UMFPACK_OK) {
      status = umfpack_di_numeric(a.colStart.data(), a.rowIndex.data(), a.value.data(), symbolic,
                                  &numeric, nullptr, info.data());
    }
    if (status == UMFPACK_OK) {
      status = umfpack_di_solve(UMFPACK_A, a.colStart.data(), a.rowIndex.data(), a.value.data(),
                                x.data(), a.b.data(), numeric, nullptr, nullptr);
    }
    umfpack_di_free_symbolic(&symbolic);
    umfpack_di_free_numeric(&numeric);
  }
  if (status != UMFPACK_OK) bench.SkipWithError("UMFPACK failed");
  else Counters(bench, a, RelativeResidual(a, x.data()), info[UMFPACK_FLOPS]);
}

// Nodes per side 50, 100, 200, 300: 5 000, 20 000, 80 000, 180 000 unknowns.
void Sizes(benchmark::internal::Benchmark* b) {
  for (const int n : {50, 100, 200, 300}) b->Arg(n);
  b->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
}

BENCHMARK(BM_Progon)
    ->ArgNames({"n", "path"})
    ->ArgsProduct({{50, 100, 200, 300}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();
BENCHMARK(BM_Cholmod)->Apply(Sizes);
BENCHMARK(BM_Umfpack)->Apply(Sizes);

}  // namespace

BENCHMARK_MAIN();
