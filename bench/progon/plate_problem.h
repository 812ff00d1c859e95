#pragma once
// The test problem of the progon benchmarks: a structured plane-elasticity mesh of four-node
// quadrilaterals, two unknowns per node, n x n nodes, elements row by row (front width about
// 2n). The left edge is held fixed, the right edge pulled.

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "progon/element_geometry.h"
#include "progon/fix_dof.h"
#include "progon/progon.h"
#include "progon/progon_internal.h"

namespace progon_bench {

inline constexpr int kUnknowns = 8;
using ElementMatrix = std::array<double, kUnknowns * kUnknowns>;

// Stiffness of a unit square element, plane stress (E = 1, nu = 0.3), 2 x 2 Gauss points:
// K = sum B^T D B detJ with unknowns u1 of the four nodes, then u2 of the four nodes.
inline ElementMatrix unitSquareStiffness() {
  constexpr double nu = 0.3, c = 1.0 / (1.0 - nu * nu);
  const double D[3][3] = {{c, c * nu, 0}, {c * nu, c, 0}, {0, 0, c * (1 - nu) / 2}};
  constexpr double xc[4] = {-1, 1, 1, -1}, yc[4] = {-1, -1, 1, 1};
  const double g = 1.0 / std::sqrt(3.0);
  std::vector<double> dxi, deta;
  for (const auto& [xi, eta] : {std::array{-g, -g}, {g, -g}, {g, g}, {-g, g}}) {
    for (int i = 0; i < 4; ++i) {
      dxi.push_back(xc[i] * (1 + eta * yc[i]) / 4);
      deta.push_back(yc[i] * (1 + xi * xc[i]) / 4);
    }
  }
  const std::vector<double> x = {0, 1, 1, 0}, y = {0, 0, 1, 1};
  ElementMatrix K{};
  for (int k = 1; k <= 4; ++k) {
    const progon::JacobianAt map = progon::Jacobian(k, 4, dxi, deta, x, y);
    const progon::Mat2& Jinv = map.Jinv;
    const double det = map.detJ;
    double B[3][kUnknowns] = {};
    for (int i = 0; i < 4; ++i) {
      const double a = dxi[(k - 1) * 4 + i], b = deta[(k - 1) * 4 + i];
      const double dx = Jinv[0] * a + Jinv[2] * b, dy = Jinv[1] * a + Jinv[3] * b;
      B[0][i] = dx;
      B[1][i + 4] = dy;
      B[2][i] = dy;
      B[2][i + 4] = dx;
    }
    for (int p = 0; p < kUnknowns; ++p) {
      for (int q = 0; q < kUnknowns; ++q) {
        double s = 0;
        for (int r = 0; r < 3; ++r) {
          for (int t = 0; t < 3; ++t) s += B[r][p] * D[r][t] * B[t][q];
        }
        K[p + q * kUnknowns] += s * det;
      }
    }
  }
  return K;
}

struct Plate {
  std::int32_t n;
  std::vector<std::int32_t> elnod;
  std::vector<double> vpValueSlv;
  ElementMatrix interior, leftEdge;

  explicit Plate(std::int32_t nodesPerSide)
      : n(nodesPerSide),
        vpValueSlv(2 * static_cast<std::size_t>(n) * n),
        interior(unitSquareStiffness()),
        leftEdge(interior) {
    for (std::int32_t j = 0; j + 1 < n; ++j) {
      for (std::int32_t i = 0; i + 1 < n; ++i) {
        const std::int32_t a = j * n + i + 1;
        elnod.insert(elnod.end(), {a, a + 1, a + n + 1, a + n});
      }
    }
    std::array<double, kUnknowns> r{};
    for (const int m : {1, 4, 5, 8}) progon::FixDof(m, 0.0, kUnknowns, leftEdge, r);
  }

  progon::Problem problem() {
    progon::Problem p;
    p.nnod = n * n;
    p.nel = (n - 1) * (n - 1);
    p.nnel = 4;
    p.elnod = elnod;
    p.vpValueSlv = vpValueSlv;
    return p;
  }

  void element(std::int32_t e, std::span<double> est, std::span<double> r) const {
    const std::int32_t column = (e - 1) % (n - 1);
    const ElementMatrix& K = column == 0 ? leftEdge : interior;
    std::copy(K.begin(), K.end(), est.begin());
    if (column == n - 2) r[1] = r[2] = 0.5;  // pull on the right edge
  }
};

// Floating point operations of the elimination: the sizing pass's sequence of front widths a,
// 2 * a * a per pivot.
inline double eliminationFlops(progon::Problem& problem, const progon::Sizes& sizes) {
  progon::MarkLastNodes(problem);
  std::vector<char> seen(static_cast<std::size_t>(problem.neq()) + 1, 0);
  std::vector<std::int32_t> list(static_cast<std::size_t>(problem.ncn()));
  double flops = 0, a = 0, d = 0;
  for (std::int32_t e = 1; e <= problem.nel; ++e) {
    progon::ElemDofList(list, problem, e, 1);
    for (const std::int32_t v : list) {
      if (!seen[static_cast<std::size_t>(std::abs(v))]) a += 1;
      seen[static_cast<std::size_t>(std::abs(v))] = 1;
      if (v < 0) d += 1;
    }
    while (d > 0 && (a > sizes.nfill || e == problem.nel)) {
      flops += 2 * a * a;
      a -= 1;
      d -= 1;
    }
  }
  for (auto& v : problem.elnod) v = std::abs(v);
  return flops;
}

// Holds the BLAS to one thread when it is OpenBLAS: the solvers compared run on one core.
inline void OneBlasThread() {
  using SetThreads = void (*)(int);
  if (auto set = reinterpret_cast<SetThreads>(dlsym(RTLD_DEFAULT, "openblas_set_num_threads"))) {
    set(1);
  }
}

}  // namespace progon_bench
