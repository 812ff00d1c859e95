// One iteration of the flow solution on a converging die of about 2000 six-node triangles
// (20 x 50 cells, two triangles each), split into its parts: contact speeds and material update,
// assembly (the element routine over all elements, as the frontal solver calls it) and the
// frontal solve with its assembly. Counters give the CPU milliseconds of each part per
// iteration and the share of the solve in the iteration.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <map>
#include <utility>
#include <vector>

#include "plovar/analysis/contact_terms.h"
#include "plovar/analysis/flow_element.h"
#include "plovar/analysis/iteration.h"
#include "plovar/analysis/material_update.h"
#include "plovar/state/contact_records.h"
#include "plovar/state/elem_order.h"
#include "plovar/state/elem_tables.h"
#include "plovar/state/solver_state.h"

namespace {

constexpr int kNr = 20;
constexpr int kNz = 50;
constexpr double kV0 = 10.0;  // entry speed, mm/s

void SizeArrays(plovar::SolverState& s) {
  s.coord.assign(s.nnod, 0.0);
  s.vel.assign(s.nnod, 0.0);
  s.kode.assign(s.nnod, 0);
  s.icnod.assign(s.nnod, -1);
  for (plovar::Array1<double>* a :
       {&s.epi, &s.smean, &s.temp, &s.ep11, &s.ep22, &s.ep12, &s.ep33, &s.eri, &s.sigi, &s.er11,
        &s.er22, &s.er12, &s.er33, &s.s11, &s.s22, &s.s12, &s.s33, &s.visc}) {
    a->assign(s.nnod, 0.0);
  }
  s.elnod.assign(s.nel, 0);
  s.vpValueSlv.assign(s.neq, 0.0);
}

// Radius 20 mm at the entry, reduced smoothly to 14 mm between z = 10 and z = 30 mm, a land to
// the exit at z = 40 mm; entry speed prescribed, axis held radially, wall in contact (code 9).
plovar::SolverState Die() {
  plovar::SolverState s;
  const std::int32_t ncorn = (kNr + 1) * (kNz + 1);
  const std::int32_t nmid = kNr * (kNz + 1) + kNz * (kNr + 1) + kNr * kNz;
  s.nnod = ncorn + nmid;
  s.ncorn = ncorn;
  s.nel = 2 * kNr * kNz;
  s.neq = 2 * s.nnod + s.ncorn;
  s.fric = 0.1;
  SizeArrays(s);
  const auto corner = [](int i, int j) { return j * (kNr + 1) + i + 1; };
  const auto setNode = [&](std::int32_t n, double r, double z, int i, int j) {
    s.coord(1, n) = r;
    s.coord(2, n) = z;
    s.vel(1, n) = 0.0;
    s.vel(2, n) = kV0;
    s.temp(n) = 20.0;
    if (i == 0) s.kode(n) = 5;
    if (i == 2 * kNr) s.kode(n) = 9;
    if (j == 0) s.kode(n) = i == 2 * kNr ? 74 : 10;
  };
  // Node positions on the doubled grid (i2, j2) = (2i, 2j) for corners, odd for mid-sides.
  const auto position = [](int i2, int j2) {
    const double z = 40.0 * j2 / (2 * kNz);
    const double t = std::clamp((z - 10.0) / 20.0, 0.0, 1.0);
    const double wall = 20.0 - 6.0 * t * t * (3.0 - 2.0 * t);
    return std::pair{wall * i2 / (2 * kNr), z};
  };
  for (int j = 0; j <= kNz; ++j) {
    for (int i = 0; i <= kNr; ++i) {
      const auto [r, z] = position(2 * i, 2 * j);
      setNode(corner(i, j), r, z, 2 * i, 2 * j);
    }
  }
  std::map<std::pair<int, int>, std::int32_t> mids;
  std::int32_t next = ncorn;
  const auto mid = [&](int i2, int j2) {
    auto [it, added] = mids.emplace(std::pair{i2, j2}, next + 1);
    if (added) {
      ++next;
      const auto [r, z] = position(i2, j2);
      setNode(next, r, z, i2, j2);
    }
    return it->second;
  };
  std::int32_t e = 0;
  const auto add = [&](std::array<std::pair<int, int>, 3> c) {
    ++e;
    for (int k = 0; k < 3; ++k) s.elnod(k + 1, e) = corner(c[k].first, c[k].second);
    const auto m = [&](int a, int b) {
      return mid(c[a].first + c[b].first, c[a].second + c[b].second);
    };
    s.elnod(4, e) = m(2, 0);
    s.elnod(5, e) = m(0, 1);
    s.elnod(6, e) = m(1, 2);
  };
  for (int j = 0; j < kNz; ++j) {
    for (int i = 0; i < kNr; ++i) {
      add({std::pair{i, j}, {i + 1, j}, {i + 1, j + 1}});
      add({std::pair{i, j}, {i + 1, j + 1}, {i, j + 1}});
    }
  }
  s.vmax = kV0;
  s.vmax0 = kV0;
  s.mat(1).law = 200;
  s.mat(1).cf.v = {250.0, 0, 0, 12.0, 0.25, 0, 0};
  plovar::ElemTablesIni(s.tri, s.edge);
  plovar::ElemOrder(s);
  plovar::ContactIni(s);
  s.visc.assign(s.nnod, 1.0);
  return s;
}

// CPU time of this thread in seconds: the split stays meaningful on a loaded machine.
double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

void BM_FlowIteration(benchmark::State& state) {
  plovar::SolverState s = Die();
  std::vector<double> est(plovar::kElemUnknowns * plovar::kElemUnknowns);
  std::vector<double> r(plovar::kElemUnknowns);
  double material = 0.0, assembly = 0.0, solve = 0.0;
  for (auto _ : state) {
    double t0 = CpuSeconds();
    plovar::ContactSpeed(s);
    plovar::MaterialUpdate(s, s.nnod);
    material += CpuSeconds() - t0;

    t0 = CpuSeconds();
    for (std::int32_t e = 1; e <= s.nel; ++e) {
      plovar::ElemMatrixVP(s, e, est, r, plovar::kElemUnknowns);
      benchmark::DoNotOptimize(est.data());
    }
    assembly += CpuSeconds() - t0;

    t0 = CpuSeconds();
    plovar::FlowSolve(s);
    solve += CpuSeconds() - t0;
    plovar::VelocityUpdate(s, 1.0);
  }
  const double n = double(state.iterations());
  state.counters["elements"] = s.nel;
  state.counters["equations"] = s.neq;
  state.counters["material_ms"] = 1e3 * material / n;
  state.counters["elements_ms"] = 1e3 * assembly / n;
  state.counters["solve_ms"] = 1e3 * solve / n;  // frontal solve, element routine included
  state.counters["solve_share"] = solve / (material + solve);
}
BENCHMARK(BM_FlowIteration)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
