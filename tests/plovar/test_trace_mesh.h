#pragma once
// Small meshes of six-node triangles for the tests of the strain trace, the thermal line and
// the power balance.

#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>

#include "plovar/state/flow_measures.h"
#include "plovar/state/solver_state.h"

namespace plovar::testing {

// Sizes every node array of s for nnod nodes (zeros) and sets the counts.
inline void SizeNodeArrays(SolverState& s, std::int32_t nnod, std::int32_t ncorn,
                           std::int32_t nel) {
  s.nnod = nnod;
  s.ncorn = ncorn;
  s.nel = nel;
  s.coord.assign(nnod, 0.0);
  s.vel.assign(nnod, 0.0);
  s.kode.assign(nnod, 0);
  s.icnod.assign(nnod, -1);
  for (Array1<double>* a :
       {&s.epi, &s.smean, &s.temp, &s.ep11, &s.ep22, &s.ep12, &s.ep33, &s.eri, &s.sigi, &s.er11,
        &s.er22, &s.er12, &s.er33, &s.s11, &s.s22, &s.s12, &s.s33, &s.visc}) {
    a->assign(nnod, 0.0);
  }
  s.elnod.assign(nel, 0);
}

// The rectangle [r0, r1] x [z0, z1] of nr x nz cells, each cut along its rising diagonal into
// two counter-clockwise triangles (lower right first). Corner nodes come first, row by row from
// the lower edge; mid-side nodes follow in the order their edges are met.
inline SolverState RectMesh(double r0, double r1, double z0, double z1, int nr, int nz) {
  SolverState s;
  const std::int32_t ncorn = (nr + 1) * (nz + 1);
  const std::int32_t nel = 2 * nr * nz;
  const std::int32_t nedges = nr * (nz + 1) + nz * (nr + 1) + nr * nz;
  SizeNodeArrays(s, ncorn + nedges, ncorn, nel);
  const auto corner = [&](int i, int j) { return j * (nr + 1) + i + 1; };
  for (int j = 0; j <= nz; ++j) {
    for (int i = 0; i <= nr; ++i) {
      s.coord(1, corner(i, j)) = r0 + (r1 - r0) * i / nr;
      s.coord(2, corner(i, j)) = z0 + (z1 - z0) * j / nz;
    }
  }
  std::map<std::pair<int, int>, int> mids;
  std::int32_t next = ncorn;
  const auto mid = [&](int a, int b) {
    const auto key = std::minmax(a, b);
    auto [it, added] = mids.emplace(key, next + 1);
    if (added) {
      ++next;
      s.coord(1, next) = (s.coord(1, a) + s.coord(1, b)) / 2.0;
      s.coord(2, next) = (s.coord(2, a) + s.coord(2, b)) / 2.0;
    }
    return it->second;
  };
  std::int32_t e = 0;
  const auto add = [&](int n1, int n2, int n3) {
    ++e;
    s.elnod(1, e) = n1;
    s.elnod(2, e) = n2;
    s.elnod(3, e) = n3;
    s.elnod(4, e) = mid(n3, n1);
    s.elnod(5, e) = mid(n1, n2);
    s.elnod(6, e) = mid(n2, n3);
  };
  for (int j = 0; j < nz; ++j) {
    for (int i = 0; i < nr; ++i) {
      add(corner(i, j), corner(i + 1, j), corner(i + 1, j + 1));
      add(corner(i, j), corner(i + 1, j + 1), corner(i, j + 1));
    }
  }
  return s;
}

// Gives every node the same velocity and strain-rate values, the effective rate the measure of
// the components.
inline void UniformFlow(SolverState& s, double u1, double u2, double r11, double r22, double r12,
                        double r33) {
  for (std::int32_t i = 1; i <= s.nnod; ++i) {
    s.vel(1, i) = u1;
    s.vel(2, i) = u2;
    s.eri(i) = EffectiveMeasure(r11, r22, r12, r33);
    s.er11(i) = r11;
    s.er22(i) = r22;
    s.er12(i) = r12;
    s.er33(i) = r33;
  }
}

}  // namespace plovar::testing
