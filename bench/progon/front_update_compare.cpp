// Is a blocked front update worth it? The update of the front by k pivots, three ways, on a
// front of F x F single-precision entries stored column by column:
//  - OnePivotAtATime: progon's update, each pivot in turn over every column, every entry formed
//    in double from the float front and stored back in float (k roundings per entry);
//  - BlockedInRegisters: the k updates of an entry accumulated in double and rounded to float
//    once, in plain loops over a column;
//  - BlockedBlas: the front widened to a double panel, one DGEMM of OpenBLAS for the k
//    pivots, rounded back to float.
// All three do 2 k F^2 floating point operations; GFLOP/s is per CPU second. The blocked ways
// give an upper bound for a blocked elimination: its pivot search and the bookkeeping of the
// fully summed rows and columns come on top.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

extern "C" void dgemm_(const char* transa, const char* transb, const int* m, const int* n,
                       const int* k, const double* alpha, const double* a, const int* lda,
                       const double* b, const int* ldb, const double* beta, double* c,
                       const int* ldc);
extern "C" void openblas_set_num_threads(int);

namespace {

#if defined(__x86_64__) && defined(__GNUC__) && defined(__GLIBC__)
#define BENCH_VECTOR_CLONES __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#else
#define BENCH_VECTOR_CLONES
#endif

// The front and k pivots: columns f (F x k, double, widened once per pivot) and rows p (k x F).
struct Update {
  int F, k;
  std::vector<float> front;
  std::vector<double> f, p, panel;
  Update(int F_, int k_) : F(F_), k(k_), front(std::size_t(F_) * F_), f(std::size_t(F_) * k_),
                           p(std::size_t(k_) * F_), panel(std::size_t(F_) * F_) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (auto& x : front) x = u(rng);
    for (auto& x : f) x = static_cast<double>(u(rng));
    for (auto& x : p) x = static_cast<double>(u(rng)) * 1e-3;
  }
};

BENCH_VECTOR_CLONES void onePivot(float* __restrict x, const double* __restrict f, double p,
                                  int n) {
  for (int i = 0; i < n; ++i) x[i] = static_cast<float>(static_cast<double>(x[i]) - f[i] * p);
}

BENCH_VECTOR_CLONES void blockedColumn(float* __restrict x, const double* __restrict f,
                                       const double* __restrict p, int pstride, int k, int n) {
  constexpr int kTile = 64;
  double acc[kTile];
  for (int i0 = 0; i0 < n; i0 += kTile) {
    const int m = n - i0 < kTile ? n - i0 : kTile;
    for (int i = 0; i < m; ++i) acc[i] = static_cast<double>(x[i0 + i]);
    for (int q = 0; q < k; ++q) {
      const double pq = p[q * pstride];
      const double* fq = f + static_cast<std::size_t>(q) * n + i0;
      for (int i = 0; i < m; ++i) acc[i] -= fq[i] * pq;
    }
    for (int i = 0; i < m; ++i) x[i0 + i] = static_cast<float>(acc[i]);
  }
}

void SetCounters(benchmark::State& bench, const Update& u) {
  bench.counters["front"] = u.F;
  bench.counters["pivots"] = u.k;
  bench.counters["GFLOP/s"] = benchmark::Counter(2.0 * u.k * u.F * double(u.F) * 1e-9,
                                                 benchmark::Counter::kIsIterationInvariantRate);
}

void BM_OnePivotAtATime(benchmark::State& bench) {
  Update u(static_cast<int>(bench.range(0)), static_cast<int>(bench.range(1)));
  for (auto _ : bench) {
    for (int q = 0; q < u.k; ++q) {
      for (int j = 0; j < u.F; ++j) {
        onePivot(u.front.data() + std::size_t(j) * u.F, u.f.data() + std::size_t(q) * u.F,
                 u.p[std::size_t(q) + std::size_t(j) * u.k], u.F);
      }
    }
    benchmark::DoNotOptimize(u.front.data());
  }
  SetCounters(bench, u);
}

void BM_BlockedInRegisters(benchmark::State& bench) {
  Update u(static_cast<int>(bench.range(0)), static_cast<int>(bench.range(1)));
  for (auto _ : bench) {
    for (int j = 0; j < u.F; ++j) {
      blockedColumn(u.front.data() + std::size_t(j) * u.F, u.f.data(),
                    u.p.data() + std::size_t(j) * u.k, 1, u.k, u.F);
    }
    benchmark::DoNotOptimize(u.front.data());
  }
  SetCounters(bench, u);
}

void BM_BlockedBlas(benchmark::State& bench) {
  openblas_set_num_threads(1);
  Update u(static_cast<int>(bench.range(0)), static_cast<int>(bench.range(1)));
  const double minusOne = -1.0, one = 1.0;
  for (auto _ : bench) {
    for (std::size_t i = 0; i < u.front.size(); ++i) u.panel[i] = u.front[i];
    // panel (F x F) -= f (F x k) * p (k x F)
    dgemm_("N", "N", &u.F, &u.F, &u.k, &minusOne, u.f.data(), &u.F, u.p.data(), &u.k, &one,
           u.panel.data(), &u.F);
    for (std::size_t i = 0; i < u.front.size(); ++i) u.front[i] = static_cast<float>(u.panel[i]);
    benchmark::DoNotOptimize(u.front.data());
  }
  SetCounters(bench, u);
}

void Shapes(benchmark::internal::Benchmark* b) {
  for (const int F : {100, 200, 400, 800}) {
    for (const int k : {8, 32}) b->Args({F, k});
  }
  b->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();
}

BENCHMARK(BM_OnePivotAtATime)->Apply(Shapes);
BENCHMARK(BM_BlockedInRegisters)->Apply(Shapes);
BENCHMARK(BM_BlockedBlas)->Apply(Shapes);

}  // namespace

BENCHMARK_MAIN();
