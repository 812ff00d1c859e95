#pragma once
// Small meshes, an input-layout writer and a temporary working directory for the tests of the
// library frame. The writer puts the items through the library's own byte writer (whose bytes
// the output tests check independently, reading every item at its offset with memcpy).

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "plovar/state/byte_stream.h"
#include "plovar/state/solver_state.h"

namespace plovar::frametest {

// A mesh of six-node triangles, corner nodes first.
struct Mesh {
  std::vector<std::array<double, 2>> coord;
  std::vector<std::array<std::int32_t, 6>> elnod;
  std::int32_t ncorn = 0;
  std::int32_t nnod() const { return std::int32_t(coord.size()); }
  std::int32_t nel() const { return std::int32_t(elnod.size()); }
};

// Adds an element with the given corners (counter-clockwise); mid-side nodes are created at the
// middle of each edge unless the edge already has one. Slots: 4 between corners 3 and 1, 5
// between 1 and 2, 6 between 2 and 3.
class MeshBuilder {
 public:
  std::int32_t AddCorner(double r, double z) {
    corners_.push_back({r, z});
    return std::int32_t(corners_.size());
  }
  void AddElement(std::int32_t c1, std::int32_t c2, std::int32_t c3) {
    elements_.push_back({c1, c2, c3});
  }
  // Corner nodes keep their numbers; mid-side nodes follow in order of first use.
  Mesh Build() const {
    Mesh m;
    m.coord = corners_;
    m.ncorn = std::int32_t(corners_.size());
    std::map<std::pair<std::int32_t, std::int32_t>, std::int32_t> mids;
    const auto mid = [&](std::int32_t a, std::int32_t b) {
      const auto key = std::minmax(a, b);
      auto it = mids.find(key);
      if (it != mids.end()) return it->second;
      const auto& p = corners_[std::size_t(a - 1)];
      const auto& q = corners_[std::size_t(b - 1)];
      m.coord.push_back({(p[0] + q[0]) / 2, (p[1] + q[1]) / 2});
      mids[key] = m.nnod();
      return m.nnod();
    };
    for (const auto& c : elements_) {
      m.elnod.push_back({c[0], c[1], c[2], mid(c[2], c[0]), mid(c[0], c[1]), mid(c[1], c[2])});
    }
    return m;
  }

 private:
  std::vector<std::array<double, 2>> corners_;
  std::vector<std::array<std::int32_t, 3>> elements_;
};

// nr x nz cells over [r0, r1] x [z0, z1], each cut into two counter-clockwise triangles.
inline Mesh RectangleMesh(int nr, int nz, double r0, double r1, double z0, double z1) {
  MeshBuilder b;
  for (int j = 0; j <= nz; ++j) {
    for (int i = 0; i <= nr; ++i) b.AddCorner(r0 + (r1 - r0) * i / nr, z0 + (z1 - z0) * j / nz);
  }
  const auto at = [nr](int i, int j) { return std::int32_t(j * (nr + 1) + i + 1); };
  for (int j = 0; j < nz; ++j) {
    for (int i = 0; i < nr; ++i) {
      b.AddElement(at(i, j), at(i + 1, j), at(i + 1, j + 1));
      b.AddElement(at(i, j), at(i + 1, j + 1), at(i, j + 1));
    }
  }
  return b.Build();
}

// Loads the mesh into a state as the reader would (codes 0, velocities 0), without a file.
inline void LoadMesh(SolverState& s, const Mesh& m) {
  s.nnod = m.nnod();
  s.ncorn = m.ncorn;
  s.nel = m.nel();
  s.coord.assign(s.nnod, 0.0);
  s.vel.assign(s.nnod, 0.0);
  s.kode.assign(s.nnod, 0);
  s.icnod.assign(s.nnod, -1);
  for (std::int32_t i = 1; i <= s.nnod; ++i) {
    s.coord(1, i) = m.coord[std::size_t(i - 1)][0];
    s.coord(2, i) = m.coord[std::size_t(i - 1)][1];
  }
  s.elnod.assign(s.nel, 0);
  for (std::int32_t e = 1; e <= s.nel; ++e) {
    for (std::int32_t k = 1; k <= 6; ++k)
      s.elnod(k, e) = m.elnod[std::size_t(e - 1)][std::size_t(k - 1)];
  }
}

// Everything the input layout holds, per node and per element.
struct InputFile {
  double fric = 0.1;
  Mesh mesh;
  std::vector<std::int32_t> kode;              // per node (default 0)
  std::vector<std::array<double, 11>> values;  // per node: epi, vel1, vel2, smean, temp, ep11,
                                               // ep22, ep12, ep33, eri, sigi (default 0)
  struct Mat {
    std::int32_t law = 200;
    std::array<double, 7> cf{250.0, 0, 0, 12.0, 0.25, 0, 0};
    std::array<double, 6> tp{7800.0, 460.0, 40.0, 0, 0, 0};
  };
  std::vector<Mat> mats{Mat{}};
  std::array<double, 7> th{0.0, 0.0, 20.0, 0.0, 0.0, 0.0, 20.0};
  bool withDtgrn = false;
  double dtgrn = 0.0;
  // Counts written in the header; by default those of the mesh.
  std::int32_t nnod = -1, ncorn = -1, nel = -1, nmat = -1;
};

// The input layout of f, item by item through the library's own byte writer.
inline std::vector<unsigned char> InputBytes(const InputFile& f) {
  const Mesh& m = f.mesh;
  ByteWriter out;
  out.R8(f.fric);
  out.I4(f.nnod >= 0 ? f.nnod : m.nnod());
  out.I4(f.ncorn >= 0 ? f.ncorn : m.ncorn);
  out.I4(f.nel >= 0 ? f.nel : m.nel());
  for (std::size_t i = 0; i < m.coord.size(); ++i) {
    out.R8(m.coord[i][0]);
    out.R8(m.coord[i][1]);
    out.I4(i < f.kode.size() ? f.kode[i] : std::int32_t(0));
    for (std::size_t k = 0; k < 11; ++k) out.R8(i < f.values.size() ? f.values[i][k] : 0.0);
  }
  for (const auto& e : m.elnod) {
    for (std::int32_t n : e) out.I4(n);
  }
  out.I4(f.nmat >= 0 ? f.nmat : std::int32_t(f.mats.size()));
  for (const auto& mat : f.mats) {
    out.I4(mat.law);
    for (double c : mat.cf) out.R8(c);
    for (double t : mat.tp) out.R8(t);
  }
  for (double t : f.th) out.R8(t);
  if (f.withDtgrn) out.R8(f.dtgrn);
  return out.bytes();
}

inline void WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline std::vector<unsigned char> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

template <class T>
T Get(const std::vector<unsigned char>& bytes, std::size_t offset) {
  T v{};
  EXPECT_LE(offset + sizeof(T), bytes.size());
  if (offset + sizeof(T) <= bytes.size()) std::memcpy(&v, bytes.data() + offset, sizeof(T));
  return v;
}

// A fresh directory made the working directory for the life of the object, removed afterwards.
class TempDir {
 public:
  TempDir() : old_(std::filesystem::current_path()) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "pframe_XXXXXX").string();
    dir_ = mkdtemp(tmpl.data());
    std::filesystem::current_path(dir_);
  }
  ~TempDir() {
    std::filesystem::current_path(old_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return dir_; }

 private:
  std::filesystem::path old_;
  std::filesystem::path dir_;
};

}  // namespace plovar::frametest
