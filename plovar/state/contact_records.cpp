#include "plovar/state/contact_records.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "plovar/state/flow_measures.h"
#include "plovar/state/node_codes.h"
#include "progon/element_geometry.h"

namespace plovar {

namespace {

constexpr double kVrefMin = double(1e-15f);
constexpr double kSameTol = double(1e-6f);

// Edges tested in this order for contact sides.
constexpr std::array<std::int32_t, 3> kEdgeOrder = {3, 1, 2};

struct Point {
  double x = 0.0;
  double y = 0.0;
};

Point NodePoint(const SolverState& s, std::int32_t n) { return {s.coord(1, n), s.coord(2, n)}; }

double Distance(const Point& a, const Point& b) {
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y));
}

// Numbers the contact nodes in node order and starts their records: friction factor of the
// call, sliding speed from the input velocity, zero frame, no side yet.
void ContactNodes(SolverState& s) {
  s.ncnod = 0;
  for (std::int32_t i = 1; i <= s.nnod; ++i) {
    s.icnod(i) = -1;
    if (IsContactCode(s.kode(i))) s.icnod(i) = ++s.ncnod;
  }
  s.cnod.assign(s.ncnod, ContactNode{});
  for (std::int32_t i = 1; i <= s.nnod; ++i) {
    const std::int32_t k = s.icnod(i);
    if (k < 1) continue;
    ContactNode& c = s.cnod(k);
    c.fric = s.fric;
    c.vref = NodeSpeed(s, i);
    if (!(c.vref > kVrefMin)) c.vref = kVrefMin;
    c.xn = 0.0;
    c.xt = 0.0;
    c.pen = 1.0;
    c.node = i;
    c.iside1 = -1;
    c.iside2 = -1;
  }
}

// Local frame of a contact side or node: the unit tangent and the normal (-tng(2), tng(1)).
struct Frame {
  Fixed1<double, 2> tng;
  Fixed1<double, 2> nrm;
};

Frame FrameOf(const UnitVector& t) {
  Frame f;
  f.tng(1) = t.u1;
  f.tng(2) = t.u2;
  f.nrm(1) = -f.tng(2);
  f.nrm(2) = f.tng(1);
  return f;
}

// Node of slot `slot` of element e.
std::int32_t SlotNode(const SolverState& s, std::int32_t e, std::int32_t slot) {
  return std::abs(s.elnod(slot, e));
}

// Whether all three nodes of edge k of element e are contact nodes.
bool IsContactEdge(const SolverState& s, std::int32_t e, std::int32_t k) {
  for (std::int32_t j = 1; j <= 3; ++j) {
    if (!IsContactCode(s.kode(SlotNode(s, e, s.edge(k).nod(j))))) return false;
  }
  return true;
}

// Counts the contact sides of every element and in all.
void CountSides(SolverState& s) {
  s.ncside = 0;
  s.elside.assign(s.nel, ElementSides{});
  for (std::int32_t e = 1; e <= s.nel; ++e) {
    std::int32_t m = 0;
    for (std::int32_t k : kEdgeOrder) m += IsContactEdge(s, e, k) ? 1 : 0;
    s.elside(e).count = m;
    s.ncside += m;
  }
}

void LinkCorner(ContactNode& r, std::int32_t side) {
  if (r.iside2 == -1) {
    r.iside2 = side;
  } else {
    r.iside1 = side;
  }
}

// Jacobian determinant of the element map of e at point p of edge k.
double EdgeDetJ(const SolverState& s, std::int32_t e, std::int32_t k, std::int32_t p) {
  const EdgeTable& edge = s.edge(k);
  std::array<double, 6> x{}, y{};
  for (std::int32_t i = 1; i <= 6; ++i) {
    const Point pt = NodePoint(s, SlotNode(s, e, i));
    x[std::size_t(i - 1)] = pt.x;
    y[std::size_t(i - 1)] = pt.y;
  }
  return progon::Jacobian(p, 6, edge.dnx.span(), edge.dny.span(), x, y).detJ;
}

// Records edge k of element e as its c-th contact side: the side's three nodes, the links of
// its corner and mid-side nodes to it, its unit tangent and normal, and the edge Jacobians.
void AddSide(SolverState& s, std::int32_t e, std::int32_t k, std::int32_t c) {
  const std::int32_t sn = ++s.ncside;
  ElementSides& links = s.elside(e);
  links.side(c) = sn;
  links.edge(c) = k;
  ContactSide& side = s.cside(sn);
  side.na = SlotNode(s, e, s.edge(k).nod(1));
  side.nm = SlotNode(s, e, s.edge(k).nod(2));
  side.nb = SlotNode(s, e, s.edge(k).nod(3));
  LinkCorner(s.cnod(s.icnod(side.na)), sn);
  LinkCorner(s.cnod(s.icnod(side.nb)), sn);
  s.cnod(s.icnod(side.nm)).iside2 = sn;
  const Point a = NodePoint(s, side.na);
  const Point b = NodePoint(s, side.nb);
  const Frame f = FrameOf(UnitVec(a.x, b.x, a.y, b.y));
  side.tng = f.tng;
  side.nrm = f.nrm;
  for (std::int32_t p = 1; p <= 3; ++p) side.detj(p) = EdgeDetJ(s, e, k, p);
}

// Builds the contact-side records, in element order and edge order 3, 1, 2.
void BuildSides(SolverState& s) {
  s.cside.assign(s.ncside, ContactSide{});
  s.ncside = 0;
  for (std::int32_t e = 1; e <= s.nel; ++e) {
    std::int32_t c = 0;
    for (std::int32_t k : kEdgeOrder) {
      if (IsContactEdge(s, e, k)) AddSide(s, e, k, ++c);
    }
  }
}

// Frame of a corner node N where the contact sides A and B meet: the tangent runs along the
// chord between the far corners P and Q of the two sides. Its normal is then the sum of the
// two sides' normals weighted by their lengths (Q - P = (Q - N) - (P - N)), so that the node,
// held on it, puts through the two sides together no volume: what its velocity would carry out
// across one side it carries back across the other, in the measure of its share of each side
// (length times radius over 6 for a straight side). The chord of the points at equal distances
// from N gives the bisector instead, which lets material through at a kink of unequal sides.
Frame CornerFrame(const SolverState& s, const Point& n, std::int32_t sideA, std::int32_t sideB) {
  const ContactSide& a = s.cside(sideA);
  const ContactSide& b = s.cside(sideB);
  Point p{-10000.0, 0.0};
  Point q{-10000.0, 0.0};
  for (std::int32_t node : {b.na, b.nb, a.na, a.nb}) {
    const Point x = NodePoint(s, node);
    const double d = Distance(n, x);
    if (d > kSameTol && p.x < 0.0) {
      p = x;
    } else if (d > kSameTol && p.x > kSameTol) {
      q = x;
    }
  }
  return FrameOf(UnitVec(q.x, p.x, q.y, p.y));
}

// Gives every contact node of a framed code its local frame: at a corner between two contact
// sides from the chord of CornerFrame, elsewhere the frame of its side (of side 1 if it lies
// on none).
void NodeFrames(SolverState& s) {
  for (std::int32_t i = 1; i <= s.nnod; ++i) {
    const std::int32_t k = s.icnod(i);
    if (!IsFramedCode(s.kode(i)) || k < 1) continue;
    ContactNode& c = s.cnod(k);
    const std::int32_t a = c.iside1;
    const std::int32_t b = c.iside2;
    if (a < 0 || b < 0) {
      std::int32_t side = a;
      if (side < 1) side = b;
      if (side < 1) side = 1;
      // Without any contact side there is no frame to copy: the node keeps the zero frame.
      if (side > s.ncside) continue;
      c.nrm = s.cside(side).nrm;
      c.tng = s.cside(side).tng;
    } else {
      const Frame f = CornerFrame(s, NodePoint(s, i), a, b);
      c.tng = f.tng;
      c.nrm = f.nrm;
    }
  }
}

}  // namespace

bool IsContactCode(std::int32_t code) { return NodeCodeOf(code).contact; }

bool IsFramedCode(std::int32_t code) { return NodeCodeOf(code).framed; }

UnitVector UnitVec(double a1, double a2, double b1, double b2) {
  const double len = std::sqrt((a1 - a2) * (a1 - a2) + (b1 - b2) * (b1 - b2));
  return {(a1 - a2) / len, (b1 - b2) / len};
}

void ContactIni(SolverState& s) {
  ContactNodes(s);
  CountSides(s);
  BuildSides(s);
  NodeFrames(s);
}

void ContactOverride(SolverState& s) {
  for (std::int32_t i = 1; i <= s.nnod; ++i) {
    const std::int32_t k = s.icnod(i);
    if (k < 1) continue;
    const double x = double(float(s.coord(1, i)));
    const double y = double(float(s.coord(2, i)));
    ContactNode& c = s.cnod(k);
    c.node = i;
    c.fric = double(0.2f);
    c.xn = x * c.nrm(1) + y * c.nrm(2);
    c.xt = x * c.tng(1) + y * c.tng(2);
    c.pen = 4000.0;
  }
}

}  // namespace plovar
