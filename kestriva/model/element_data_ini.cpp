#include "kestriva/model/element_data_ini.h"

#include <array>

namespace kestriva {

namespace {

// Local coordinates of the corners k = 1 .. 4 and signs of the Gauss points g = 1 .. 4.
constexpr std::array<std::array<double, 2>, kNen> kSigns = {{{1, 1}, {1, -1}, {-1, -1}, {-1, 1}}};

}  // namespace

void GaussIni(Model& m) {
  for (std::int32_t g = 1; g <= kNgp; ++g) {
    const auto& sg = kSigns[static_cast<std::size_t>(g - 1)];
    const double xi = sg[0] * kGaussA;
    const double eta = sg[1] * kGaussA;
    m.gpt[static_cast<std::size_t>(2 * (g - 1))] = xi;
    m.gpt[static_cast<std::size_t>(2 * (g - 1) + 1)] = eta;
    m.gwt[static_cast<std::size_t>(g - 1)] = 1.0;
    for (std::int32_t k = 1; k <= kNen; ++k) {
      const auto& sk = kSigns[static_cast<std::size_t>(k - 1)];
      const std::size_t i = Model::TableIndex(k, g);
      m.shapeN[i] = (1.0 + sk[0] * xi) * (1.0 + sk[1] * eta) / 4.0;
      m.dNdXi[i] = sk[0] * (1.0 + sk[1] * eta) / 4.0;
      m.dNdEta[i] = sk[1] * (1.0 + sk[0] * xi) / 4.0;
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
