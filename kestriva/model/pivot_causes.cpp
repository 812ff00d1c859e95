/*
 * Formats the moduli, layer thicknesses, width and indenter angle of a model into one message
 * text, without testing their values.
 */
#include "kestriva/model/pivot_causes.h"

#include <sstream>

namespace kestriva {

std::string LikelyPivotCauses(const Model& m) {
  std::ostringstream text;
  // Six significant digits in the stream's default notation, so very large or small values appear
  // with an exponent.
  text.precision(6);
  text << "a zero pivot or a nearly singular system here most likely comes from the material "
          "values E1 = "
       << m.mat(1).E << " MPa, Et1 = " << m.mat(1).Et << " MPa, E2 = " << m.mat(2).E
       << " MPa, Et2 = " << m.mat(2).Et
       << " MPa (moduli far apart or a falling hardening line leave the single-precision front "
          "without a pivot), geometry hLayer1 = "
       << m.hLayer1 << " mm, hLayer2 = " << m.hLayer2 << " mm, Width = " << m.Width
       << " mm (flat elements), alpha = " << m.alpha * 180.0 / m.pi << " degrees";
  return text.str();
}

}  // namespace kestriva
