/*
 * Prepares the 2 x 2 Gauss rule and the values and local derivatives of the four bilinear shape
 * functions at its points. ELEMENT_DATA_INI sizes the model's tables first, because GaussIni
 * writes through views of them and resizes nothing. One sign table serves both corners and Gauss
 * points, so point g lies nearest to corner g.
 */
#include "kestriva/model/element_data_ini.h"

#include <array>
#include <span>

namespace kestriva {

namespace {

// Local coordinates of the corners k = 1 .. 4 and signs of the Gauss points g = 1 .. 4.
using Signs = std::array<double, 2>;
constexpr std::array<Signs, kNen> kSigns = {{{1, 1}, {1, -1}, {-1, -1}, {-1, 1}}};

const Signs& SignsOf(std::int32_t k) { return common::At1(std::span<const Signs>(kSigns), k); }

}  // namespace

void GaussIni(Model& m) {
  const common::MatrixView<double> gpt(m.gpt, 2);
  const common::MatrixView<double> N(m.shapeN, kNen);
  const common::MatrixView<double> dNdXi(m.dNdXi, kNen);
  const common::MatrixView<double> dNdEta(m.dNdEta, kNen);
  for (std::int32_t g = 1; g <= kNgp; ++g) {
    const Signs& sg = SignsOf(g);
    const double xi = sg[0] * kGaussA;
    const double eta = sg[1] * kGaussA;
    gpt(1, g) = xi;
    gpt(2, g) = eta;
    common::At1(std::span<double>(m.gwt), g) = 1.0;
    for (std::int32_t k = 1; k <= kNen; ++k) {
      const Signs& sk = SignsOf(k);
      // At g = 1, xi and eta are both about 0.5774, so N is about 0.622, 0.167, 0.045 and 0.167
      // for k = 1 to 4, which sums to 1.
      N(k, g) = (1.0 + sk[0] * xi) * (1.0 + sk[1] * eta) / 4.0;
      dNdXi(k, g) = sk[0] * (1.0 + sk[1] * eta) / 4.0;
      dNdEta(k, g) = sk[1] * (1.0 + sk[0] * xi) / 4.0;
    }
  }
}

void ELEMENT_DATA_INI(Model& m) {
  const auto size = static_cast<std::size_t>(kNen * kNgp);
  m.gpt.assign(static_cast<std::size_t>(2 * kNgp), 0.0);
  m.gwt.assign(static_cast<std::size_t>(kNgp), 0.0);
  m.shapeN.assign(size, 0.0);
  m.dNdXi.assign(size, 0.0);
  m.dNdEta.assign(size, 0.0);
  GaussIni(m);
}

}  // namespace kestriva
