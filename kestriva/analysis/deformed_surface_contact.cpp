#include "kestriva/analysis/deformed_surface_contact.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "kestriva/analysis/contact_force.h"
#include "kestriva/analysis/indenter_shape.h"
#include "kestriva/analysis/radial_return.h"
#include "kestriva/analysis/unloading_step.h"
#include "kestriva/model/boundary_codes.h"

namespace kestriva {
namespace {

constexpr double kNoGap = std::numeric_limits<double>::infinity();
// Contact events a step may cut at, and times one node may join the contact within a step.
constexpr int kMaxEvents = 500;
constexpr int kMaxJoins = 3;
// Secant refinements of one event depth.
constexpr int kMaxRefinements = 12;

// The node's hold on the indenter surface: at the surface point nearest to its current
// position, or where friction holds it, at its stick point, fixed to the indenter.
void Hold(Node& n, const IndenterShape& shape, double yTip) {
  n.code = kCodeTop;
  FaceHold& h = n.face;
  h.on = true;
  if (h.stuck) {
    const SurfacePoint s = NearestSurfacePoint(shape, yTip, h.stickX, yTip + h.stickDY);
    const double dx = h.stickX - n.x;
    const double dy = yTip + h.stickDY - n.y;
    h.nx = s.nx;
    h.ny = s.ny;
    h.un = s.nx * dx + s.ny * dy;
    h.ut = -s.ny * dx + s.nx * dy;
    return;
  }
  const SurfacePoint s = NearestSurfacePoint(shape, yTip, n.x + n.ux, n.y + n.uy);
  h.nx = s.nx;
  h.ny = s.ny;
  h.un = s.nx * (s.x - n.x) + s.ny * (s.y - n.y);
}

// A node that joins the contact with friction sticks where it meets the surface.
void Stick(Model& model, std::size_t i, const IndenterShape& shape) {
  Node& n = model.nodes[i];
  const SurfacePoint s = NearestSurfacePoint(shape, model.yTip, n.x + n.ux, n.y + n.uy);
  n.face.stuck = true;
  n.face.stickX = s.x;
  n.face.stickDY = s.y - model.yTip;
  n.face.ft = 0.0;
  const auto number = static_cast<std::int32_t>(i + 1);
  for (std::int32_t e = 1; e <= model.ne && n.face.loadElem == 0; ++e) {
    for (std::int32_t k = 1; k <= kNen; ++k) {
      if (model.elem(e).corner(k) == number) n.face.loadElem = e;
    }
  }
}

// Coulomb's law at the contact nodes after a solve, from their reactions (rX, rY) in the frame
// of the surface: a stuck node whose tangential force exceeds mu times its normal push slips,
// carrying that bound; a slipping node's force follows the bound. Returns whether a force or a
// state changed by more than a thousandth.
bool UpdateFriction(Model& model) {
  bool changed = false;
  for (Node& n : model.nodes) {
    FaceHold& h = n.face;
    if (!h.on) continue;
    const double push = h.nx * n.rX + h.ny * n.rY;
    if (!(push < 0.0)) continue;
    const double bound = -model.friction * push;
    if (h.stuck) {
      const double ct = -h.ny * n.rX + h.nx * n.rY;
      if (std::abs(ct) > bound) {
        h.stuck = false;
        h.ft = std::copysign(bound, ct);
        changed = true;
      }
    } else {
      const double ft = std::copysign(bound, h.ft);
      if (std::abs(ft - h.ft) > 1.0e-3 * std::abs(h.ft)) changed = true;
      h.ft = ft;
    }
  }
  return changed;
}

// Solves of one placement that bring the friction forces to Coulomb's bound.
constexpr int kMaxFrictionRounds = 30;

// solve(), then with friction again while the friction forces change.
void SolveWithFriction(Model& model, const std::function<void()>& solve) {
  solve();
  if (!(model.friction > 0.0)) return;
  for (int i = 0; i < kMaxFrictionRounds && UpdateFriction(model); ++i) solve();
}

// A top node out of contact: free, or still marked as contact without a hold (the generated
// top surface before the first step).
bool IsFreeTop(const Node& n) { return n.code == kCodeFree || (n.code == kCodeTop && !n.face.on); }

// The gaps of the free top nodes to the indenter with its apex at yTip; kNoGap for the others.
std::vector<double> Gaps(const Model& model, double yTip) {
  const IndenterShape shape = ShapeOf(model);
  std::vector<double> g(model.nodes.size(), kNoGap);
  for (std::size_t i = 0; i < model.nodes.size(); ++i) {
    const Node& n = model.nodes[i];
    if (IsFreeTop(n)) g[i] = GapAt(shape, yTip, n.x + n.ux, n.y + n.uy);
  }
  return g;
}

// The first free node to meet the surface between the solution at `from` (gaps g0) and the one
// at the placed depth (gaps g1): its index and the fraction of the way (0: already inside).
struct Event {
  std::ptrdiff_t node = -1;
  double fraction = 2.0;
};

Event FirstEvent(const std::vector<double>& g0, const std::vector<double>& g1,
                 const std::vector<int>& joins) {
  Event e;
  for (std::size_t i = 0; i < g1.size(); ++i) {
    if (!(g1[i] <= 0.0) || joins[i] >= kMaxJoins) continue;
    const double s = g0[i] <= 0.0 ? 0.0 : g0[i] / (g0[i] - g1[i]);
    if (s < e.fraction) e = Event{static_cast<std::ptrdiff_t>(i), s};
  }
  return e;
}

class DeformedSurface final : public ContactRule {
 public:
  void Place(Model& model, double depth) const override {
    model.dH = depth;
    model.yTip = model.yAxisTop - model.dH;
    const IndenterShape shape = ShapeOf(model);
    for (Node& n : model.nodes) {
      if (n.code == kCodeAxisTop) {
        const double m = SurfaceHeight(shape, n.x, model.yTip) - n.y;
        if (m <= 0.0) {
          n.uy = m;
          n.ux = 0.0;
        }
      } else if (n.code == kCodeTop) {
        if (n.face.on) {
          Hold(n, shape, model.yTip);
        } else {
          n.code = kCodeFree;
        }
      }
    }
  }

  void Refresh(Model& model) const override {
    const IndenterShape shape = ShapeOf(model);
    for (Node& n : model.nodes) {
      if (n.face.on) Hold(n, shape, model.yTip);
    }
  }

  // Under incremental plasticity the plastic increments end at the contact events and at the
  // depths of a fixed lattice, never at the ends of the requested steps: every step schedule
  // follows nearly the same plastic history (the events are found to a fraction of the step).
  void Advance(Model& model, double depth, const std::function<void()>& solve) const override {
    if (model.plasticity == Plasticity::kIncremental) {
      const double spacing = PlasticIncrementDepth(model);
      for (double mark = NextLatticeDepth(model.dH, spacing); mark < depth - 1e-6 * spacing;
           mark += spacing) {
        AdvanceTo(model, mark, solve);
        CommitPlasticIncrement(model);
      }
    }
    AdvanceTo(model, depth, solve);
  }

  ContactRelease Unload(Model& model, double g, const std::function<void()>& solve) const override {
    double remaining = g;
    for (int cut = 0; cut < kMaxEvents; ++cut) {
      const std::vector<Node> before = model.nodes;
      const double from = model.dH;
      UnloadBy(model, remaining);
      solve();
      const double s = FirstLetGo(before, model.nodes);
      if (s >= 1.0 - kEventTolerance) break;
      model.nodes = before;
      model.dH = from;
      UnloadBy(model, s * remaining);
      solve();
      KeepEvent(model);
      remaining -= s * remaining;
      LetGo(model, before);
    }
    ContactRelease r;
    for (Node& n : model.nodes) {
      if (n.code == kCodeTop && n.rY >= 0.0) {
        n.code = kCodeFree;
        r.reSolve = true;
      }
    }
    r.nContact = CountPressing(model);
    return r;
  }

 private:
  // The smallest depth of the lattice of spacing s beyond depth (a depth within a millionth of
  // the spacing of a lattice depth counts as on it, whatever the rounding of the depths).
  static double NextLatticeDepth(double depth, double s) {
    return (std::floor(depth / s + 1e-6) + 1.0) * s;
  }

  // The loading from the current depth to `depth`, cut at every contact event.
  void AdvanceTo(Model& model, double depth, const std::function<void()>& solve) const {
    const double tol = kEventTolerance * std::abs(depth - model.dH);
    std::vector<int> joins(model.nodes.size(), 0);
    double from = model.dH;
    std::vector<double> g0 = Gaps(model, model.yAxisTop - from);
    for (int round = 0; round < kMaxEvents; ++round) {
      Place(model, depth);
      SolveWithFriction(model, solve);
      const Event e = FirstEvent(g0, Gaps(model, model.yTip), joins);
      if (e.node < 0) return;
      const double at = from + e.fraction * (depth - from);
      if (e.fraction > 0.0 && depth - at > tol) {
        Locate(model, e, from, g0, depth, tol, solve);
        KeepEvent(model);
        // The event ends a plastic increment: the flow beside the face changes there.
        CommitPlasticIncrement(model);
      }
      Join(model, e, joins);
      from = model.dH;
      g0 = Gaps(model, model.yTip);
    }
  }

  // The fraction of an unloading increment at which the first contact node (code 10) stops
  // pressing, its reaction interpolated linearly between `before` and `after` (exact for the
  // elastic increment); 2 if none does.
  static double FirstLetGo(const std::vector<Node>& before, const std::vector<Node>& after) {
    double first = 2.0;
    for (std::size_t i = 0; i < after.size(); ++i) {
      const double p0 = before[i].rY;
      const double p1 = after[i].rY;
      if (after[i].code != kCodeTop || !(p0 < 0.0) || p1 < 0.0) continue;
      first = std::min(first, p0 / (p0 - p1));
    }
    return first;
  }

  // After an increment cut where a node stops pressing: that node (its reaction within a
  // millionth of its reaction before the increment from zero) and every contact node that
  // pulls leave the contact.
  static void LetGo(Model& model, const std::vector<Node>& before) {
    for (std::size_t i = 0; i < model.nodes.size(); ++i) {
      Node& n = model.nodes[i];
      if (n.code != kCodeTop) continue;
      if (n.rY >= 1.0e-6 * before[i].rY) n.code = kCodeFree;
    }
  }

  // With Model::logEvents, the state the model holds (a contact event: the solution at the
  // depth where the contact set changes) as a step's result line gives it.
  static void KeepEvent(Model& model) {
    if (!model.logEvents) return;
    ContactForce(model);
    model.events.push_back({model.dH, model.P, model.Ssr, model.F, model.SiMean, model.EiMean});
  }

  // Solves at the depth where the node of event e meets the surface: secant steps on its gap,
  // bracketed between the depth `from` (gap g0) and the step's depth, until the depth moves
  // by less than tol. The model is left with the solution at that depth.
  void Locate(Model& model, const Event& e, double from, const std::vector<double>& g0,
              double depth, double tol, const std::function<void()>& solve) const {
    const auto i = static_cast<std::size_t>(e.node);
    const IndenterShape shape = ShapeOf(model);
    double a = from, ga = g0[i];
    double b = depth;
    double gb = Gaps(model, model.yTip)[i];
    double at = a + ga / (ga - gb) * (b - a);
    for (int k = 0; k < kMaxRefinements; ++k) {
      Place(model, at);
      SolveWithFriction(model, solve);
      const Node& n = model.nodes[i];
      const double g = GapAt(shape, model.yTip, n.x + n.ux, n.y + n.uy);
      if (g > 0.0) {
        a = at;
        ga = g;
      } else {
        b = at;
        gb = g;
      }
      const double next = a + ga / (ga - gb) * (b - a);
      if (std::abs(next - at) <= tol) return;
      at = next;
    }
  }

  // The node of event e and every other free node inside the surface join the contact.
  void Join(Model& model, const Event& e, std::vector<int>& joins) const {
    const IndenterShape shape = ShapeOf(model);
    const std::vector<double> g = Gaps(model, model.yTip);
    for (std::size_t i = 0; i < g.size(); ++i) {
      const bool event = static_cast<std::ptrdiff_t>(i) == e.node;
      if ((event || g[i] <= 0.0) && joins[i] < kMaxJoins) {
        if (model.friction > 0.0) Stick(model, i, shape);
        Hold(model.nodes[i], shape, model.yTip);
        ++joins[i];
      }
    }
  }
};

}  // namespace

const ContactRule& DeformedSurfaceContact() {
  static const DeformedSurface rule;
  return rule;
}

}  // namespace kestriva
