#pragma once
// Numbers both programs share.

namespace common {

// pi as both programs use it: the single-precision value 3.1415925 widened to double.
inline constexpr double kPi = double(3.1415925f);
static_assert(kPi == 3.141592502593994);

}  // namespace common
