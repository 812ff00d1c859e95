#pragma once
// Test problems for the frontal solver: meshes with stored random element matrices, the
// element routine that hands them out, and a dense double precision reference solve.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "progon/progon.h"

namespace progon_test {

// A mesh with one element matrix and vector per element, in the element unknown order.
struct MeshProblem {
  std::int32_t nnod = 0, nel = 0, nnel = 0, ncel = 0, ncorn = 0;
  std::vector<std::int32_t> elnod;
  std::vector<std::vector<double>> est;  // per element, ncn x ncn column by column
  std::vector<std::vector<double>> rhs;  // per element, ncn
  std::vector<double> vpValueSlv;

  std::int32_t ncn() const { return 2 * nnel + ncel; }
  std::int32_t neq() const { return 2 * nnod + ncorn; }
  std::int32_t node(std::int32_t e, std::int32_t s) const {
    return std::abs(elnod[static_cast<std::size_t>((e - 1) * nnel + s - 1)]);
  }

  progon::Problem problem(std::int64_t memlim = progon::kDefaultMemlim) {
    vpValueSlv.resize(static_cast<std::size_t>(neq()));
    progon::Problem p;
    p.nnod = nnod;
    p.nel = nel;
    p.nnel = nnel;
    p.ncel = ncel;
    p.ncorn = ncorn;
    p.elnod = elnod;
    p.vpValueSlv = vpValueSlv;
    p.memlim = memlim;
    return p;
  }

  // Hands out the stored element matrix and vector.
  progon::ElementRoutine routine() const {
    return [this](std::int32_t e, std::span<double> est_, std::span<double> r, std::int32_t) {
      const auto& m = est[static_cast<std::size_t>(e - 1)];
      const auto& v = rhs[static_cast<std::size_t>(e - 1)];
      std::copy(m.begin(), m.end(), est_.begin());
      std::copy(v.begin(), v.end(), r.begin());
    };
  }

  // Global equation number of element unknown k (0-based) of element e.
  std::int32_t equation(std::int32_t e, std::int32_t k) const {
    if (k < nnel) return node(e, k + 1);
    if (k < 2 * nnel) return nnod + node(e, k - nnel + 1);
    return 2 * nnod + node(e, k - 2 * nnel + 1);
  }
};

// nx x ny four-node quadrilaterals, nodes row by row, each element counter-clockwise.
inline MeshProblem quadGrid(std::int32_t nx, std::int32_t ny) {
  MeshProblem m;
  m.nnel = 4;
  m.nnod = (nx + 1) * (ny + 1);
  m.nel = nx * ny;
  const auto id = [nx](std::int32_t i, std::int32_t j) { return j * (nx + 1) + i + 1; };
  for (std::int32_t j = 0; j < ny; ++j) {
    for (std::int32_t i = 0; i < nx; ++i) {
      m.elnod.insert(m.elnod.end(), {id(i, j), id(i + 1, j), id(i + 1, j + 1), id(i, j + 1)});
    }
  }
  return m;
}

// Two quadrilaterals side by side: nodes 1-2-3 at the bottom, 4-5-6 at the top.
inline MeshProblem twoQuadStrip() {
  MeshProblem m;
  m.nnod = 6;
  m.nel = 2;
  m.nnel = 4;
  m.elnod = {1, 2, 5, 4, 2, 3, 6, 5};
  return m;
}

// Six-node triangles over an nx x ny grid of squares (two per square). Corner nodes are numbered
// first (1..ncorn), so they carry the third unknown; slots: three corners, then three mid-sides.
inline MeshProblem triangleGrid(std::int32_t nx, std::int32_t ny) {
  MeshProblem m;
  m.nnel = 6;
  m.ncel = 3;
  const std::int32_t fx = 2 * nx + 1, fy = 2 * ny + 1;  // fine grid of corner and mid nodes
  std::vector<std::int32_t> number(static_cast<std::size_t>(fx * fy), 0);
  std::int32_t next = 0;
  for (std::int32_t j = 0; j < fy; j += 2) {
    for (std::int32_t i = 0; i < fx; i += 2) number[static_cast<std::size_t>(j * fx + i)] = ++next;
  }
  m.ncorn = next;
  for (std::int32_t j = 0; j < fy; ++j) {
    for (std::int32_t i = 0; i < fx; ++i) {
      auto& n = number[static_cast<std::size_t>(j * fx + i)];
      if (n == 0) n = ++next;
    }
  }
  m.nnod = next;
  const auto at = [&](std::int32_t i, std::int32_t j) {
    return number[static_cast<std::size_t>(j * fx + i)];
  };
  const auto add = [&](std::array<std::int32_t, 6> i6, std::array<std::int32_t, 6> j6) {
    for (int s = 0; s < 6; ++s) m.elnod.push_back(at(i6[s], j6[s]));
    ++m.nel;
  };
  for (std::int32_t j = 0; j < fy - 1; j += 2) {
    for (std::int32_t i = 0; i < fx - 1; i += 2) {
      add({i, i + 2, i + 2, i + 1, i + 2, i + 1}, {j, j, j + 2, j, j + 1, j + 1});
      add({i, i + 2, i, i + 1, i + 1, i}, {j, j + 2, j + 2, j + 1, j + 2, j + 1});
    }
  }
  return m;
}

// Renumbers the elements in a random order.
inline void shuffleElements(MeshProblem& m, std::uint32_t seed) {
  std::vector<std::int32_t> order(static_cast<std::size_t>(m.nel));
  std::iota(order.begin(), order.end(), 0);
  std::mt19937 rng(seed);
  std::shuffle(order.begin(), order.end(), rng);
  std::vector<std::int32_t> elnod;
  for (const std::int32_t e : order) {
    const auto first = m.elnod.begin() + e * m.nnel;
    elnod.insert(elnod.end(), first, first + m.nnel);
  }
  m.elnod = elnod;
}

// Random element matrices. Without a third unknown: symmetric positive definite (B^T B + I) or
// unsymmetric and diagonally dominant. With a third unknown: the saddle point [K G; D 0] with K
// as before, D random and G = D^T (symmetric) or random (unsymmetric); the block of the third
// unknowns is zero.
inline void fillRandomElements(MeshProblem& m, bool symmetric, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  const std::int32_t ncn = m.ncn(), nk = 2 * m.nnel;
  m.est.assign(static_cast<std::size_t>(m.nel), std::vector<double>(ncn * ncn, 0.0));
  m.rhs.assign(static_cast<std::size_t>(m.nel), std::vector<double>(ncn, 0.0));
  for (std::int32_t e = 0; e < m.nel; ++e) {
    auto& a = m.est[static_cast<std::size_t>(e)];
    const auto A = [&a, ncn](std::int32_t k, std::int32_t l) -> double& {
      return a[static_cast<std::size_t>(k + l * ncn)];
    };
    std::vector<double> b(static_cast<std::size_t>(nk * nk));
    for (auto& x : b) x = u(rng);
    for (std::int32_t k = 0; k < nk; ++k) {
      for (std::int32_t l = 0; l < nk; ++l) {
        if (symmetric) {
          for (std::int32_t i = 0; i < nk; ++i) A(k, l) += b[i + k * nk] * b[i + l * nk];
        } else {
          A(k, l) = b[k + l * nk];
        }
      }
      A(k, k) += symmetric ? 1.0 : nk;
    }
    for (std::int32_t p = nk; p < ncn; ++p) {
      for (std::int32_t l = 0; l < nk; ++l) {
        A(p, l) = u(rng);
        A(l, p) = symmetric ? A(p, l) : u(rng);
      }
    }
    for (auto& x : m.rhs[static_cast<std::size_t>(e)]) x = u(rng);
  }
}

// Rounds every element entry to a multiple of 1/2: the eliminations then stay exact for a while
// and many candidates of a pivot search tie in magnitude.
inline void roundToHalves(MeshProblem& m) {
  for (auto* table : {&m.est, &m.rhs}) {
    for (auto& element : *table) {
      for (auto& x : element) x = std::round(2.0 * x) / 2.0;
    }
  }
}

// The assembled system solved densely in double precision with partial pivoting.
inline std::vector<double> denseSolve(const MeshProblem& m) {
  const std::int32_t n = m.neq(), ncn = m.ncn();
  std::vector<double> a(static_cast<std::size_t>(n) * n, 0.0), b(static_cast<std::size_t>(n), 0.0);
  const auto A = [&a, n](std::int32_t i, std::int32_t j) -> double& {
    return a[static_cast<std::size_t>(i) * n + j];
  };
  for (std::int32_t e = 1; e <= m.nel; ++e) {
    const auto& est = m.est[static_cast<std::size_t>(e - 1)];
    for (std::int32_t k = 0; k < ncn; ++k) {
      const std::int32_t i = m.equation(e, k) - 1;
      b[static_cast<std::size_t>(i)] += m.rhs[static_cast<std::size_t>(e - 1)][k];
      for (std::int32_t l = 0; l < ncn; ++l) A(i, m.equation(e, l) - 1) += est[k + l * ncn];
    }
  }
  for (std::int32_t c = 0; c < n; ++c) {
    std::int32_t p = c;
    for (std::int32_t i = c + 1; i < n; ++i) {
      if (std::fabs(A(i, c)) > std::fabs(A(p, c))) p = i;
    }
    for (std::int32_t j = 0; j < n; ++j) std::swap(A(c, j), A(p, j));
    std::swap(b[c], b[p]);
    for (std::int32_t i = c + 1; i < n; ++i) {
      const double f = A(i, c) / A(c, c);
      for (std::int32_t j = c; j < n; ++j) A(i, j) -= f * A(c, j);
      b[i] -= f * b[c];
    }
  }
  for (std::int32_t i = n - 1; i >= 0; --i) {
    double s = b[i];
    for (std::int32_t j = i + 1; j < n; ++j) s -= A(i, j) * b[j];
    b[i] = s / A(i, i);
  }
  return b;
}

// Largest difference relative to the largest reference entry.
inline double relativeError(const std::vector<double>& x, const std::vector<double>& reference) {
  double diff = 0.0, scale = 0.0;
  for (std::size_t i = 0; i < reference.size(); ++i) {
    diff = std::max(diff, std::fabs(x[i] - reference[i]));
    scale = std::max(scale, std::fabs(reference[i]));
  }
  return diff / scale;
}

// True for a scratch file name: six digits HHMMSS, "_", the process id, "_", a count, ".tmp".
inline bool isScratchName(const std::string& name) {
  const auto digits = [](const std::string& text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (!name.ends_with(".tmp") || name.size() < 15) return false;
  const std::string body = name.substr(0, name.size() - 4);
  const std::size_t first = body.find('_'), second = body.rfind('_');
  return first == 6 && second > first + 1 && digits(body.substr(0, 6)) &&
         body.substr(first + 1, second - first - 1) == std::to_string(getpid()) &&
         digits(body.substr(second + 1));
}

// Runs a test in a fresh temporary working directory, removed afterwards.
class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    std::string pattern = (std::filesystem::temp_directory_path() / "progon_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(dir_);
  }
  // Names of the files in the working directory.
  static std::vector<std::string> filesHere() {
    std::vector<std::string> names;
    for (const auto& f : std::filesystem::directory_iterator(".")) {
      names.push_back(f.path().filename().string());
    }
    return names;
  }

  std::filesystem::path previous_, dir_;
};

// In a death test: sends the console (standard output) to standard error, where the death
// test's regular expression looks.
inline void consoleToStderr() {
  std::fflush(stdout);
  dup2(STDERR_FILENO, STDOUT_FILENO);
}

}  // namespace progon_test
