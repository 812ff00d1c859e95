#pragma once
// The contact of the indenter with the top surface, one rule per formulation: which nodes touch
// the indenter, what holds them there, and how a loading step reaches its depth.
//
// - The specified formulation compares the indenter with the GENERATED height of each top node
//   and sticks a node it reaches (ux = 0, uy = the surface height above the generated
//   position), deciding the contact set anew at every step (generated_height_contact.h).
// - The axisymmetric formulation follows the DEFORMED surface: a node touches where its current
//   position reaches the indenter surface, and slides on it without friction (its normal
//   displacement prescribed, FaceHold); a loading step is cut at the depth where a free node
//   meets the surface (deformed_surface_contact.h).

#include <functional>

#include "kestriva/analysis/contact_check.h"
#include "kestriva/model/model.h"

namespace kestriva {

class ContactRule {
 public:
  virtual ~ContactRule() = default;

  // Puts the apex at yAxisTop - depth (dH = depth) and sets the contact nodes and what holds
  // them for that position.
  virtual void Place(Model& model, double depth) const = 0;

  // Before each solve of the secant iteration from the second on: the hold of the contact nodes
  // from their current positions (the normal of the spherical tip moves with the node).
  virtual void Refresh(Model& model) const = 0;

  // A loading step from the current depth to `depth`: placement and solve(), the secant
  // solution with the release of contact nodes under tension, as often as the rule needs.
  virtual void Advance(Model& model, double depth, const std::function<void()>& solve) const = 0;

  // An unloading step that raises the indenter by -g (g < 0, UnloadBy): solve(), the elastic
  // solve of an increment summed into the unloaded state, as often as the rule needs, then the
  // release of the contact nodes that no longer press.
  virtual ContactRelease Unload(Model& model, double g,
                                const std::function<void()>& solve) const = 0;
};

// The contact rule of a formulation.
const ContactRule& ContactRuleOf(Formulation formulation);

}  // namespace kestriva
