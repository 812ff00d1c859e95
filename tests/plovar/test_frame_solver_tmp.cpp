// The exchange file: both layouts byte for byte, the values computed while reading, the
// release of the arrays and the atomic replacement of the file.

#include <cmath>
#include <filesystem>
#include <iterator>

#include "plovar/state/solver_tmp.h"
#include "tests/plovar/test_frame_mesh.h"

namespace plovar {
namespace {

using frametest::Get;
using frametest::InputFile;

// Two unconnected nodes, no elements, no materials: the smallest file of the examples.
InputFile TwoNodes() {
  InputFile f;
  f.mesh.coord = {{1.5, 2.5}, {3.0, -4.0}};
  f.mesh.ncorn = 2;
  f.mats.clear();
  f.kode = {73, -7};
  return f;
}

SolverState ReadFile(const InputFile& f, std::int32_t kmode) {
  frametest::WriteBytes(kSolverFile, frametest::InputBytes(f));
  SolverState s;
  s.kmode = kmode;
  ReadSolverTmp(s);
  return s;
}

TEST(SolverTmp, ByteLengthsOfBothLayouts) {
  frametest::TempDir dir;
  InputFile f = TwoNodes();
  EXPECT_EQ(frametest::InputBytes(f).size(), 296u);
  SolverState s = ReadFile(f, 1);
  EXPECT_EQ(s.nnod, 2);
  EXPECT_EQ(s.nel, 0);
  EXPECT_EQ(s.nmat, 0);
  EXPECT_EQ(s.neq, 2 * 2 + 2);
  EXPECT_EQ(s.ndfel, 15);
  EXPECT_EQ(s.vpValueSlv.size(), 6);
  WriteSolverTmp(s);
  EXPECT_EQ(std::filesystem::file_size(kSolverFile), 316u);
  // Nothing but the file itself is left in the directory.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."),
                          std::filesystem::directory_iterator{}),
            1);

  f.withDtgrn = true;
  f.dtgrn = 0.375;
  EXPECT_EQ(frametest::InputBytes(f).size(), 304u);
  EXPECT_EQ(ReadFile(f, 0).dtgrn, 0.375);
}

TEST(SolverTmp, EffectiveStrainReplacesTheFileValue) {
  frametest::TempDir dir;
  InputFile f = TwoNodes();
  f.values.resize(2);
  f.values[0] = {99.0, 0, 0, 0, 0, 1.0, 0, 0, 0, 0, 0};  // ep11 = 1
  f.values[1] = {-5.0, 0, 0, 0, 0, 0.3, -0.1, 0.05, -0.2, 0, 0};
  SolverState s = ReadFile(f, 1);
  EXPECT_EQ(s.epi(1), 1.1547005555856302);
  const double c = 0.6666666865348816;
  const double e11 = 0.3, e22 = -0.1, e12 = 0.05, e33 = -0.2;
  // The engineering shear 12 counts once, as in the effective rate.
  EXPECT_DOUBLE_EQ(s.epi(2), std::sqrt(e12 * e12 +
                                       c * ((e33 - e11) * (e33 - e11) + (e22 - e33) * (e22 - e33) +
                                            (e11 - e22) * (e11 - e22))));
  EXPECT_EQ(s.ep11(2), 0.3);  // the tensor itself is kept
}

TEST(SolverTmp, LargestSpeedWhileReading) {
  frametest::TempDir dir;
  InputFile f = TwoNodes();
  EXPECT_EQ(ReadFile(f, 1).vmax, 0.0);
  f.values.resize(2);
  f.values[0][1] = 3.0;
  f.values[0][2] = 4.0;
  f.values[1][2] = -2.0;
  SolverState s = ReadFile(f, 1);
  EXPECT_EQ(s.vmax, 5.0);
  EXPECT_EQ(s.vmax0, 5.0);
  EXPECT_EQ(s.vel(2, 2), -2.0);
}

// Every item of the input lands in its field, and the output layout puts every field at the
// offset of its table; counts and node records come back unchanged.
TEST(SolverTmp, InputFieldsAndOutputOffsets) {
  frametest::TempDir dir;
  InputFile f;
  f.fric = 0.125;
  f.mesh = frametest::RectangleMesh(1, 1, 0.0, 1.0, 0.0, 2.0);
  const std::int32_t n = f.mesh.nnod();
  for (std::int32_t i = 0; i < n; ++i) {
    f.kode.push_back(100 + i);
    std::array<double, 11> v{};
    for (std::size_t k = 0; k < v.size(); ++k) v[k] = 1000.0 * (i + 1) + double(k);
    f.values.push_back(v);
  }
  f.mats.push_back({3, {1, 2, 3, 4, 5, 6, 7}, {8, 9, 10, 11, 12, 13}});
  f.th = {21, 22, 23, 24, 25, 26, 27};
  SolverState s = ReadFile(f, 1);
  EXPECT_EQ(s.fric, 0.125);
  EXPECT_EQ(s.nmat, 2);
  EXPECT_EQ(s.mat(2).law, 3);
  EXPECT_EQ(s.mat(2).cf(7), 7.0);
  EXPECT_EQ(s.mat(2).tp(1), 8.0);
  EXPECT_EQ(s.mat(2).tp(6), 13.0);
  EXPECT_EQ(s.mat(1).cf(1), 250.0);
  EXPECT_EQ(s.th1, 21.0);
  EXPECT_EQ(s.th7, 27.0);
  EXPECT_EQ(s.elnod(6, 2), f.mesh.elnod[1][5]);
  EXPECT_EQ(s.sigi(n), 1000.0 * n + 10);
  EXPECT_EQ(s.smean(1), 1003.0);
  EXPECT_EQ(s.ep33(2), 2008.0);

  // Output fields with recognisable values.
  for (std::int32_t i = 1; i <= n; ++i) {
    Array1<double>* out[] = {&s.er11, &s.er22, &s.er12, &s.er33, &s.s11, &s.s22, &s.s12, &s.s33};
    for (std::size_t k = 0; k < 8; ++k) (*out[k])(i) = -double(i) - 0.01 * double(k + 1);
  }
  s.res1 = 12.5;
  s.res2 = -7.25;
  WriteSolverTmp(s);
  const auto bytes = frametest::ReadBytes(kSolverFile);
  ASSERT_EQ(bytes.size(), std::size_t(36 + 140 * n));
  EXPECT_EQ(Get<double>(bytes, 0), 0.125);
  EXPECT_EQ(Get<std::int32_t>(bytes, 8), n);
  EXPECT_EQ(Get<std::int32_t>(bytes, 12), f.mesh.ncorn);
  EXPECT_EQ(Get<std::int32_t>(bytes, 16), 2);
  for (std::int32_t i = 1; i <= n; ++i) {
    const std::size_t b = 20 + 140 * std::size_t(i - 1);
    EXPECT_EQ(Get<double>(bytes, b + 0), f.mesh.coord[std::size_t(i - 1)][0]);
    EXPECT_EQ(Get<double>(bytes, b + 8), f.mesh.coord[std::size_t(i - 1)][1]);
    EXPECT_EQ(Get<std::int32_t>(bytes, b + 16), 99 + i);
    EXPECT_EQ(Get<double>(bytes, b + 20), s.epi(i));
    EXPECT_EQ(Get<double>(bytes, b + 28), 1000.0 * i + 1);  // vel(1)
    EXPECT_EQ(Get<double>(bytes, b + 36), 1000.0 * i + 2);  // vel(2)
    EXPECT_EQ(Get<double>(bytes, b + 44), 1000.0 * i + 3);  // smean
    EXPECT_EQ(Get<double>(bytes, b + 52), 1000.0 * i + 4);  // temp
    for (std::size_t k = 0; k < 4; ++k) {
      EXPECT_EQ(Get<double>(bytes, b + 60 + 8 * k), -i - 0.01 * double(k + 1));   // er
      EXPECT_EQ(Get<double>(bytes, b + 108 + 8 * k), -i - 0.01 * double(k + 5));  // s
    }
    EXPECT_EQ(Get<double>(bytes, b + 92), 1000.0 * i + 9);    // eri
    EXPECT_EQ(Get<double>(bytes, b + 100), 1000.0 * i + 10);  // sigi
  }
  EXPECT_EQ(Get<double>(bytes, 20 + 140 * std::size_t(n)), 12.5);
  EXPECT_EQ(Get<double>(bytes, 28 + 140 * std::size_t(n)), -7.25);
}

TEST(SolverTmp, NoMaterialRecordsKeepThePreviousOnes) {
  frametest::TempDir dir;
  InputFile f = TwoNodes();
  frametest::WriteBytes(kSolverFile, frametest::InputBytes(f));
  SolverState s;
  s.mat(1).law = 201;
  s.mat(1).cf(3) = 4.5;
  ReadSolverTmp(s);
  EXPECT_EQ(s.mat(1).law, 201);
  EXPECT_EQ(s.mat(1).cf(3), 4.5);
}

TEST(SolverTmp, FreeReleasesEveryArray) {
  frametest::TempDir dir;
  InputFile f;
  f.mesh = frametest::RectangleMesh(2, 1, 0.0, 1.0, 0.0, 1.0);
  SolverState s = ReadFile(f, 1);
  s.cnod.assign(2, {});
  s.cside.assign(1, {});
  s.elside.assign(s.nel, {});
  s.ncnod = 2;
  FreeSolverState(s);
  EXPECT_TRUE(s.coord.empty() && s.vel.empty() && s.kode.empty() && s.icnod.empty());
  EXPECT_TRUE(s.epi.empty() && s.visc.empty() && s.s33.empty() && s.ep12.empty());
  EXPECT_TRUE(s.elnod.empty() && s.vpValueSlv.empty());
  EXPECT_TRUE(s.cnod.empty() && s.cside.empty() && s.elside.empty());
  EXPECT_EQ(s.ncnod, 0);
  EXPECT_EQ(s.nnod, f.mesh.nnod());  // counts survive
  FreeSolverState(s);                // releasing twice is harmless
}

// The fatal stops of the reader end the process with status 1; their messages are checked by
// the host tests, which capture standard output.
TEST(SolverTmpDeathTest, BadInputEndsTheProcess) {
  frametest::TempDir dir;
  SolverState s;
  EXPECT_EXIT(ReadSolverTmp(s), ::testing::ExitedWithCode(1), "");  // no file
  InputFile f = TwoNodes();
  frametest::WriteBytes(kSolverFile, frametest::InputBytes(f));
  s.kmode = 0;
  EXPECT_EXIT(ReadSolverTmp(s), ::testing::ExitedWithCode(1), "");  // no dtgrn
  f.nmat = 3;
  frametest::WriteBytes(kSolverFile, frametest::InputBytes(f));
  s.kmode = 1;
  EXPECT_EXIT(ReadSolverTmp(s), ::testing::ExitedWithCode(1), "");
}

}  // namespace
}  // namespace plovar
