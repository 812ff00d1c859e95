#include "kestriva/analysis/deformed_surface_contact.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "kestriva/analysis/indenter_shape.h"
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

// The node's hold on the surface point nearest to its current position.
void Hold(Node& n, const IndenterShape& shape, double yTip) {
  const SurfacePoint s = NearestSurfacePoint(shape, yTip, n.x + n.ux, n.y + n.uy);
  n.code = kCodeTop;
  n.face = FaceHold{true, s.nx, s.ny, s.nx * (s.x - n.x) + s.ny * (s.y - n.y)};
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

  void Advance(Model& model, double depth, const std::function<void()>& solve) const override {
    const double tol = kEventTolerance * std::abs(depth - model.dH);
    std::vector<int> joins(model.nodes.size(), 0);
    double from = model.dH;
    std::vector<double> g0 = Gaps(model, model.yAxisTop - from);
    for (int round = 0; round < kMaxEvents; ++round) {
      Place(model, depth);
      solve();
      const Event e = FirstEvent(g0, Gaps(model, model.yTip), joins);
      if (e.node < 0) return;
      const double at = from + e.fraction * (depth - from);
      if (e.fraction > 0.0 && depth - at > tol) Locate(model, e, from, g0, depth, tol, solve);
      Join(model, e, joins);
      from = model.dH;
      g0 = Gaps(model, model.yTip);
    }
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
      solve();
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
