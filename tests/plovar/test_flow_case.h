#pragma once
// Whole calls of the forming solver for the flow tests: a mapped mesh of six-node triangles,
// the writer of "solver.tmp" in the input layout, a call through the host program (or the
// call sequence in this process when the host is not built) in a temporary directory, and the
// reader of the output layout.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "plovar/entry/entry.h"
#include "plovar/state/byte_stream.h"
#include "plovar/state/elem_tables.h"
#include "plovar/state/solver_state.h"
#include "test_trace_mesh.h"

namespace plovar::flowtest {

struct Point {
  double r = 0.0;
  double z = 0.0;
};

// Input state of one call, in the units of "solver.tmp".
struct FlowCase {
  double fric = 0.0;
  std::int32_t ncorn = 0;
  std::vector<Point> x;                    // per node
  std::vector<std::int32_t> kode;          // per node
  std::vector<std::array<double, 2>> vel;  // per node
  std::vector<double> temp;                // per node
  std::vector<std::array<std::int32_t, 6>> elnod;
  std::int32_t law = 200;
  std::array<double, 7> cf{250.0, 0, 0, 12.0, 0.25, 0, 0};
  std::array<double, 6> tp{7800.0, 460.0, 40.0, 0, 0, 0};
  std::array<double, 7> th{0.0, 0.0, 20.0, 0.0, 0.0, 0.0, 20.0};
  double dtgrn = 0.0;

  std::int32_t nnod() const { return std::int32_t(x.size()); }
};

// A structured mesh of nr x nz cells over the corner positions at(i, j), i = 0..nr (radial),
// j = 0..nz (axial), each cell cut into two counter-clockwise triangles. Corner nodes come
// first, row by row from j = 0; mid-side nodes lie at the middle of their edge. Node codes 0,
// velocities 0, temperatures 20.
struct MappedMesh {
  FlowCase c;
  int nr = 0;
  int nz = 0;
  std::map<std::pair<int, int>, std::int32_t> mid;  // corner pair -> mid-side node

  std::int32_t Corner(int i, int j) const { return j * (nr + 1) + i + 1; }
  std::int32_t Mid(std::int32_t a, std::int32_t b) const { return mid.at(std::minmax(a, b)); }
};

inline MappedMesh BuildMesh(int nr, int nz, const std::function<Point(int, int)>& at) {
  MappedMesh m;
  m.nr = nr;
  m.nz = nz;
  FlowCase& c = m.c;
  for (int j = 0; j <= nz; ++j) {
    for (int i = 0; i <= nr; ++i) c.x.push_back(at(i, j));
  }
  c.ncorn = c.nnod();
  const auto midNode = [&](std::int32_t a, std::int32_t b) {
    auto [it, added] = m.mid.emplace(std::minmax(a, b), c.nnod() + 1);
    if (added) {
      const Point& p = c.x[std::size_t(a - 1)];
      const Point& q = c.x[std::size_t(b - 1)];
      c.x.push_back({(p.r + q.r) / 2, (p.z + q.z) / 2});
    }
    return it->second;
  };
  const auto add = [&](std::int32_t n1, std::int32_t n2, std::int32_t n3) {
    c.elnod.push_back({n1, n2, n3, midNode(n3, n1), midNode(n1, n2), midNode(n2, n3)});
  };
  for (int j = 0; j < nz; ++j) {
    for (int i = 0; i < nr; ++i) {
      add(m.Corner(i, j), m.Corner(i + 1, j), m.Corner(i + 1, j + 1));
      add(m.Corner(i, j), m.Corner(i + 1, j + 1), m.Corner(i, j + 1));
    }
  }
  c.kode.assign(c.x.size(), 0);
  c.vel.assign(c.x.size(), {0.0, 0.0});
  c.temp.assign(c.x.size(), 20.0);
  return m;
}

// Nodes along the edge of corners (i0, j0) .. (i1, j1) of a row or column, corners and
// mid-side nodes in order.
inline std::vector<std::int32_t> LineNodes(const MappedMesh& m, int i0, int j0, int i1, int j1) {
  std::vector<std::int32_t> nodes{m.Corner(i0, j0)};
  const int steps = std::max(std::abs(i1 - i0), std::abs(j1 - j0));
  const int di = (i1 > i0) - (i1 < i0);
  const int dj = (j1 > j0) - (j1 < j0);
  for (int k = 0; k < steps; ++k) {
    const std::int32_t a = m.Corner(i0 + k * di, j0 + k * dj);
    const std::int32_t b = m.Corner(i0 + (k + 1) * di, j0 + (k + 1) * dj);
    nodes.push_back(m.Mid(a, b));
    nodes.push_back(b);
  }
  return nodes;
}

// The state of a call built directly from a case, without the exchange file: node and element
// arrays sized and filled, material record 1 from the case, element tables built.
inline SolverState ToState(const FlowCase& c) {
  SolverState s;
  const std::int32_t nnod = c.nnod();
  plovar::testing::SizeNodeArrays(s, nnod, c.ncorn, std::int32_t(c.elnod.size()));
  s.neq = 2 * nnod + c.ncorn;
  s.fric = c.fric;
  for (std::int32_t i = 1; i <= nnod; ++i) {
    const std::size_t k = std::size_t(i - 1);
    s.coord(1, i) = c.x[k].r;
    s.coord(2, i) = c.x[k].z;
    s.vel(1, i) = c.vel[k][0];
    s.vel(2, i) = c.vel[k][1];
    s.kode(i) = c.kode[k];
    s.temp(i) = c.temp[k];
    s.vmax = std::max(s.vmax, std::hypot(c.vel[k][0], c.vel[k][1]));
  }
  s.vmax0 = s.vmax;
  for (std::int32_t e = 1; e <= s.nel; ++e) {
    for (std::int32_t k = 1; k <= 6; ++k) s.elnod(k, e) = c.elnod[std::size_t(e - 1)][k - 1];
  }
  s.mat(1).law = c.law;
  s.mat(1).cf.v = c.cf;
  s.mat(1).tp.v = c.tp;
  s.nmat = 1;
  ElemTablesIni(s.tri, s.edge);
  return s;
}

// Entry row: axial velocity v0 prescribed (code 10, the wall corner 74 when the wall is a
// contact wall); axis: radial velocity 0 (code 5); every node starts at (0, v0).
inline void SetEntryAndAxis(MappedMesh& m, double v0, bool contactWall) {
  FlowCase& c = m.c;
  for (auto& v : c.vel) v = {0.0, v0};
  for (std::int32_t n : LineNodes(m, 0, 0, 0, m.nz)) c.kode[std::size_t(n - 1)] = 5;
  for (std::int32_t n : LineNodes(m, 0, 0, m.nr, 0)) c.kode[std::size_t(n - 1)] = 10;
  if (contactWall) {
    for (std::int32_t n : LineNodes(m, m.nr, 0, m.nr, m.nz)) c.kode[std::size_t(n - 1)] = 9;
    c.kode[std::size_t(m.Corner(m.nr, 0) - 1)] = 74;
  }
}

// Converging die of tooling size: radius 20 mm at the entry, a smooth S-shaped reduction from
// z = 10 to z = 30 down to radius 14 mm, a straight land to the exit at z = 40; wall contact
// sides up to the exit. (At a sharp kink the node frame bisects the two sides and the wall
// leaks there by about a per cent.)
inline MappedMesh ConvergingDie(double v0, double fric, int nz) {
  const int nr = 5;
  MappedMesh m = BuildMesh(nr, nz, [&](int i, int j) {
    const double z = 40.0 * j / nz;
    const double t = std::clamp((z - 10.0) / 20.0, 0.0, 1.0);
    const double wall = 20.0 + (14.0 - 20.0) * t * t * (3.0 - 2.0 * t);
    return Point{wall * i / nr, z};
  });
  SetEntryAndAxis(m, v0, true);
  m.c.fric = fric;
  return m;
}

// The input layout, through the library's own byte writer; dtgrn is appended for the
// contact-override variant.
inline void WriteInput(const FlowCase& c, const std::filesystem::path& file, bool grn) {
  plovar::ByteWriter w;
  w.R8(c.fric);
  w.I4(c.nnod());
  w.I4(c.ncorn);
  w.I4(std::int32_t(c.elnod.size()));
  for (std::size_t i = 0; i < c.x.size(); ++i) {
    w.R8(c.x[i].r);
    w.R8(c.x[i].z);
    w.I4(c.kode[i]);
    w.R8(0.0);  // epi, replaced by the reader
    w.R8(c.vel[i][0]);
    w.R8(c.vel[i][1]);
    w.R8(0.0);  // smean
    w.R8(c.temp[i]);
    for (int k = 0; k < 4; ++k) w.R8(0.0);  // strain tensor
    w.R8(0.0);                              // eri
    w.R8(0.0);                              // sigi
  }
  for (const auto& e : c.elnod) {
    for (std::int32_t n : e) w.I4(n);
  }
  w.I4(1);
  w.I4(c.law);
  for (double v : c.cf) w.R8(v);
  for (double v : c.tp) w.R8(v);
  for (double v : c.th) w.R8(v);
  if (grn) w.R8(c.dtgrn);
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(w.bytes().data()), std::streamsize(w.bytes().size()));
}

// Node values of the output layout.
struct FlowResult {
  std::vector<std::array<double, 2>> vel;
  std::vector<double> smean, epi, temp, eri, sigi, s11, s22;
  double res1 = 0.0, res2 = 0.0;
  std::vector<double> all;  // every real of the file, for the finiteness check
};

inline FlowResult ReadOutput(const std::filesystem::path& file, std::int32_t nnod) {
  std::ifstream in(file, std::ios::binary);
  std::vector<char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(b.size(), std::size_t(36 + 140 * nnod));
  FlowResult res;
  if (b.size() != std::size_t(36 + 140 * nnod)) return res;
  const auto real = [&](std::size_t at) {
    double v;
    std::memcpy(&v, b.data() + at, 8);
    return v;
  };
  res.all.push_back(real(0));
  for (std::int32_t i = 0; i < nnod; ++i) {
    const std::size_t o = 20 + 140 * std::size_t(i);
    res.vel.push_back({real(o + 28), real(o + 36)});
    res.smean.push_back(real(o + 44));
    res.temp.push_back(real(o + 52));
    res.eri.push_back(real(o + 92));
    res.sigi.push_back(real(o + 100));
    res.epi.push_back(real(o + 20));
    res.s11.push_back(real(o + 108));
    res.s22.push_back(real(o + 116));
    for (std::size_t at = o; at < o + 140; at += 8) {
      if (at == o + 16) at += 4;  // the code
      res.all.push_back(real(at));
    }
  }
  res.res1 = real(20 + 140 * std::size_t(nnod));
  res.res2 = real(28 + 140 * std::size_t(nnod));
  return res;
}

// A fresh temporary directory, removed with everything in it at the end.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "plovar_flow_XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline std::string ReadText(const std::filesystem::path& file) {
  std::ifstream in(file);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Runs one call in dir: through the host program when it is built, else in this process.
// Returns the exit status of the host (0 in process).
inline int Call(const std::filesystem::path& dir, bool grn, std::int32_t slot = 0) {
#ifdef PLOVAR_HOST
  const std::string cmd = std::string(PLOVAR_HOST) + " --dir '" + dir.string() + "' " +
                          (grn ? "PLOVARGRN" : "PLOVAR") + " " + std::to_string(slot) + " > '" +
                          (dir / "host.out").string() + "' 2>&1";
  const int status = std::system(cmd.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#else
  const auto back = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  if (grn) {
    RunPlovarGrn();
  } else {
    RunPlovar(slot);
  }
  std::filesystem::current_path(back);
  return 0;
#endif
}

// Writes the case, makes one call and reads the result.
inline FlowResult Solve(const FlowCase& c, bool grn, const TempDir& dir, std::int32_t slot = 0) {
  WriteInput(c, dir.path() / "solver.tmp", grn);
  EXPECT_EQ(Call(dir.path(), grn, slot), 0) << ReadText(dir.path() / "host.out");
  return ReadOutput(dir.path() / "solver.tmp", c.nnod());
}

}  // namespace plovar::flowtest
