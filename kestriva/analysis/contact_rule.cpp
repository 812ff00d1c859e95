/*
 * Selects the contact rule for a formulation; the return after the switch serves kSpecified and
 * any value the switch does not name.
 */
#include "kestriva/analysis/contact_rule.h"

#include "kestriva/analysis/deformed_surface_contact.h"
#include "kestriva/analysis/generated_height_contact.h"

namespace kestriva {

const ContactRule& ContactRuleOf(Formulation formulation) {
  switch (formulation) {
    case Formulation::kAxisymmetric:
      return DeformedSurfaceContact();
    case Formulation::kSpecified:
      break;
  }
  return GeneratedHeightContact();
}

}  // namespace kestriva
