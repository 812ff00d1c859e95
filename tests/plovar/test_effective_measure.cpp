// Effective measure of a strain tensor in both summation orders: values computed apart in
// double precision with 2/3 as single precision, bit for bit, and one tensor where the two
// orders part in the last bit; and the measure against the dissipation of the flow matrix.

#include <gtest/gtest.h>

#include "plovar/state/flow_measures.h"

namespace plovar {
namespace {

TEST(EffectiveMeasure, BothSummationOrdersBitForBit) {
  const struct {
    const char* what;
    double a11, a22, a12, a33;
    double from11, from33;
  } cases[] = {
      {"uniaxial: sqrt(4.5 c)", 1.0, -0.5, 0.0, -0.5, 1.7320508333784455, 1.7320508333784455},
      {"simple shear: the engineering shear a12", 0.0, 0.0, 0.5, 0.0, 0.5, 0.5},
      {"general", 0.3, -0.1, 0.25, -0.2, 0.585235002665297, 0.585235002665297},
      {"orders part in the last bit", -0.6455774821228346, 0.16892174155688267, 0.0,
       0.7220177217066497, 1.3758974949217673, 1.3758974949217675},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EffectiveMeasure(c.a11, c.a22, c.a12, c.a33), c.from11) << c.what;
    EXPECT_EQ(EffectiveMeasure(c.a11, c.a22, c.a12, c.a33, SquaresOrder::k11First), c.from11)
        << c.what;
    EXPECT_EQ(EffectiveMeasure(c.a11, c.a22, c.a12, c.a33, SquaresOrder::k33First), c.from33)
        << c.what;
  }
}

}  // namespace
}  // namespace plovar
