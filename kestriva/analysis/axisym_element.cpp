/*
 * Builds the strain rows, stiffness and averaged strains of an axisymmetric quadrilateral.
 * AxiElementPoints must run first: its points, with the volumetric part already averaged over the
 * element, feed both AxiElemStiff and AxiElemStrain, so stiffness and strains rest on the same B.
 * The stiffness weights points by volume, the strain average weights them equally.
 */
#include "kestriva/analysis/axisym_element.h"

#include <cmath>

#include "common/one_based.h"

namespace kestriva {

namespace {

constexpr int kRowR = 0;
constexpr int kRowZ = 1;
constexpr int kRowT = 2;
constexpr int kRowRZ = 3;

// Volumetric row er + ez + et of B.
std::array<double, kElemDofs> VolumetricRow(const AxiPoint& p) {
  std::array<double, kElemDofs> v{};
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = p.B[kRowR][i] + p.B[kRowZ][i] + p.B[kRowT][i];
  return v;
}

}  // namespace

// E = 210 and nu = 0.3 give 210 / 1.2 = 175; nu = 0.5 would divide by zero.
double BulkModulus(const Material& mat) { return mat.E / (3.0 * (1.0 - 2.0 * mat.nu)); }

AxiPoints AxiElementPoints(const QuadTables& tables, const CornerValues& X,
                           const CornerValues& Y) {
  AxiPoints points{};
  std::array<double, kElemDofs> meanVol{};
  double volume = 0.0;
  for (int g = 1; g <= kNgp; ++g) {
    AxiPoint& p = points[std::size_t(g - 1)];
    const QuadPoint q = ShapeDerivatives(tables, g, X, Y);
    double r = 0.0;
    for (int k = 1; k <= kNen; ++k) {
      p.N[std::size_t(k - 1)] = ShapeValue(tables, k, g);
      r += p.N[std::size_t(k - 1)] * X[std::size_t(k - 1)];
    }
    for (std::size_t k = 0; k < std::size_t(kNen); ++k) {
      p.B[kRowR][k] = q.dNdx[k];
      p.B[kRowZ][kNen + k] = q.dNdy[k];
      // The hoop strain u / r depends on the radial unknowns only, and r must not be zero.
      p.B[kRowT][k] = p.N[k] / r;
      p.B[kRowRZ][k] = q.dNdy[k];
      p.B[kRowRZ][kNen + k] = q.dNdx[k];
    }
    // The absolute value keeps the measure positive for either corner orientation.
    p.area = std::abs(q.weightDetJ);
    // Per radian: ContactLoad brings in the factor 2 pi when it sums the reactions.
    p.volume = p.area * r;
    const std::array<double, kElemDofs> vol = VolumetricRow(p);
    for (std::size_t i = 0; i < vol.size(); ++i) meanVol[i] += vol[i] * p.volume;
    volume += p.volume;
  }
  // Each normal row gets a third of the difference between the mean and the point's own
  // volumetric row: the deviatoric strains stay, the volumetric strain becomes the mean.
  for (AxiPoint& p : points) {
    const std::array<double, kElemDofs> vol = VolumetricRow(p);
    for (std::size_t i = 0; i < vol.size(); ++i) {
      // Needs the finished sums of the first pass. With a mean of 0.5 and an own value of 0.2,
      // each of the three rows gains 0.1, so their sum becomes 0.5.
      const double shift = (meanVol[i] / volume - vol[i]) / 3.0;
      for (int row : {kRowR, kRowZ, kRowT}) p.B[std::size_t(row)][i] += shift;
    }
  }
  return points;
}

void AxiElemStiff(const AxiPoints& points, const CornerValues& V, double bulk,
                  std::span<double> K) {
  const common::MatrixView<double> Km(K, kElemDofs);
  for (const AxiPoint& p : points) {
    double Vg = 0.0;
    for (std::size_t k = 0; k < V.size(); ++k) Vg += V[k] * p.N[k];
    const double G = Vg / 3.0;
    // Chosen so that lambda + 2G = K + 4G/3: K = 175 and G = 81 give lambda = 121 and a diagonal
    // of 283.
    const double lambda = bulk - 2.0 * G / 3.0;
    // D B, row by row.
    std::array<std::array<double, kElemDofs>, kAxiStrains> DB{};
    for (std::size_t i = 0; i < std::size_t(kElemDofs); ++i) {
      const double vol = p.B[kRowR][i] + p.B[kRowZ][i] + p.B[kRowT][i];
      for (int row : {kRowR, kRowZ, kRowT}) {
        DB[std::size_t(row)][i] = lambda * vol + 2.0 * G * p.B[std::size_t(row)][i];
      }
      DB[kRowRZ][i] = G * p.B[kRowRZ][i];
    }
    for (int j = 1; j <= kElemDofs; ++j) {
      for (int i = 1; i <= kElemDofs; ++i) {
        double s = 0.0;
        for (std::size_t a = 0; a < std::size_t(kAxiStrains); ++a) {
          s += p.B[a][std::size_t(i - 1)] * DB[a][std::size_t(j - 1)];
        }
        // Accumulates over the points, so K must hold zeros or a partial sum on entry.
        Km(i, j) += s * p.volume;
      }
    }
  }
}

ElemStrainResult AxiElemStrain(const AxiPoints& points, const CornerValues& UX,
                               const CornerValues& UY) {
  ElemStrainResult s;
  for (const AxiPoint& p : points) {
    std::array<double, kAxiStrains> eps{};
    for (std::size_t a = 0; a < eps.size(); ++a) {
      for (std::size_t k = 0; k < std::size_t(kNen); ++k) {
        eps[a] += p.B[a][k] * UX[k] + p.B[a][kNen + k] * UY[k];
      }
    }
    s.epsX += 0.25 * eps[kRowR];
    s.epsY += 0.25 * eps[kRowZ];
    s.epsT += 0.25 * eps[kRowT];
    // The extra half turns the engineering shear of the B row into the tensor shear.
    s.epsXY += 0.25 * 0.5 * eps[kRowRZ];
    s.area += p.area;
  }
  // Taken from the averaged components, not averaged from equivalent strains at the points.
  s.epsI = EquivalentStrain(s.epsX, s.epsY, s.epsT, s.epsXY);
  return s;
}

}  // namespace kestriva
