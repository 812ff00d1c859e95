#pragma once
// Points in the mesh: which element holds a point (the scan and its indexed equivalent), and the
// nodal flow values interpolated there. The strain trace and the thermal line use both.

#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

namespace plovar {

struct SolverState;

// ---------------------------------------------------------------------------------------------
// Area of a triangle from its three corner points.

// Heron's formula on the three side lengths: area = sqrt(|s(s-a)(s-b)(s-c)|) with s the half
// perimeter. The absolute value keeps round-off of a flat triangle from a negative root, so the
// result is never negative whatever the orientation of the corners.
double TriArea(double x1, double y1, double x2, double y2, double x3, double y3);

// ---------------------------------------------------------------------------------------------
// Which element of the mesh holds a point: the scan over all elements.

// Read-only view of the mesh geometry, 1-based like the exchange file: node n lies at
// (coord[2(n-1)], coord[2(n-1)+1]) = (radius, axial position); slot k of element e holds node
// |elnod[6(e-1) + k-1]| (the frontal solver may leave signs, so entries are read by absolute
// value). Slots 1 to 3 are the corners.
struct MeshView {
  std::span<const double> coord;
  std::span<const std::int32_t> elnod;

  std::int32_t nel() const { return static_cast<std::int32_t>(elnod.size() / 6); }
  std::int32_t node(std::int32_t e, int k) const {
    return std::abs(elnod[6 * static_cast<std::size_t>(e - 1) + static_cast<std::size_t>(k - 1)]);
  }
  double x(std::int32_t n) const { return coord[2 * static_cast<std::size_t>(n - 1)]; }
  double y(std::int32_t n) const { return coord[2 * static_cast<std::size_t>(n - 1) + 1]; }
};

// The mesh of the call state.
MeshView MeshOf(const SolverState& s);

// Nearest-centroid scan with a containment test: the elements are scanned in order, an element
// whose corner centroid lies no farther from (px, py) than every one before becomes the
// nearest, and the scan stops at the first such element that contains the point (the three
// sub-triangle areas exceed the element's area by at most 0.001). Without a containing element
// the result is the one with the nearest centroid (the later one on equal distances). A mesh
// without elements gives 1; callers must not interpolate in it.
std::int32_t FindElement(const MeshView& mesh, double px, double py);

// The pieces of the scan, shared with the indexed search (PointLocator).

// Absolute tolerance of the containment test, in squared mesh units.
inline constexpr double kAreaTolerance = double(0.001f);
// Centroid distance a candidate must not exceed to be taken at all.
inline constexpr double kFarthest = 1.0e10;

struct Centroid {
  double x, y;
};

// Mean of the three corners of element e.
Centroid CornerCentroid(const MeshView& mesh, std::int32_t e);

// Distance from (px, py) to c.
double Distance(const Centroid& c, double px, double py);

// Containment test of the scan: the three sub-triangles that (px, py) forms with the corner
// edges of element e exceed the element's area by at most kAreaTolerance (Heron areas).
bool Contains(const MeshView& mesh, std::int32_t e, double px, double py);

// The corner triangle of an element with its side lengths and Heron area, kept so that a point
// test needs only the point's own distances (the same bits as Contains).
struct CornerTriangle {
  double x1, y1, x2, y2, x3, y3;
  double s12, s23, s31;  // side lengths: corner 1 to 2, 2 to 3, 3 to 1
  double area;
};

CornerTriangle CornerTriangleOf(const MeshView& mesh, std::int32_t e);

// The sum of the three sub-triangle areas less the element's area.
double ContainmentExcess(const CornerTriangle& t, double px, double py);

// Contains for a prepared corner triangle: ContainmentExcess at most kAreaTolerance.
bool ContainsPoint(const CornerTriangle& t, double px, double py);

// ---------------------------------------------------------------------------------------------
// Indexed point location: the element FindElement's scan would return, found through a uniform
// grid of buckets over the mesh instead of a pass over every element.
//
// The scan takes the first element (in element order) that is the nearest so far by centroid
// distance and contains the point, else the last element of least centroid distance. The index
// narrows the candidates for both rules and decides with the scan's own arithmetic:
//  - every element that could pass the containment test at a point is listed in the bucket of
//    that point (its corner box widened by a margin beyond which the test must fail, round-off
//    of the Heron areas included);
//  - an element is the nearest so far when no earlier element has a strictly nearer centroid,
//    which a search of the centroid buckets within its own distance settles;
//  - the last element of least centroid distance comes from a search of the centroid buckets
//    in rings around the point.
// Points outside the indexed region, meshes with non-finite coordinates and meshes without
// elements go to the scan itself.

// Bucket lists of the locator in compressed form: the elements of cell c are
// list[start[c] .. start[c+1]), in increasing order.
struct BucketLists {
  std::vector<std::int32_t> start;
  std::vector<std::int32_t> list;
};

class PointLocator {
 public:
  // Builds the buckets over the current node positions; the mesh must not move while the
  // locator is used.
  explicit PointLocator(const MeshView& mesh);

  // Exactly FindElement(mesh, px, py).
  std::int32_t Find(double px, double py) const;

 private:
  // Cells whose index is computed as floor((v - origin) / size), clamped to the grid.
  std::int32_t column(double x) const;
  std::int32_t row(double y) const;
  bool inRegion(double px, double py) const;
  // Is element e, at centroid distance d from the point, nearer than every earlier element?
  bool nearestSoFar(std::int32_t e, double d, double px, double py) const;
  // The last element of least centroid distance (1 when none lies within kFarthest).
  std::int32_t lastNearest(double px, double py) const;

  MeshView mesh_;
  bool indexed_ = false;
  double x0_ = 0.0, y0_ = 0.0, x1_ = 0.0, y1_ = 0.0;  // indexed region
  double size_ = 1.0;                                 // cell edge
  std::int32_t nx_ = 0, ny_ = 0;
  std::vector<Centroid> centroid_;  // centroid_[e-1]
  std::vector<CornerTriangle> triangle_;  // triangle_[e-1]
  // Corner box of element e widened by its containment reach: outside it the test must fail.
  struct Reach {
    double xlo, xhi, ylo, yhi;
  };
  std::vector<Reach> reach_;  // reach_[e-1]
  BucketLists byCentroid_;  // elements by the cell of their centroid
  BucketLists maybeIn_;     // elements that may contain points of the cell
  std::vector<std::int32_t> anywhere_;  // elements whose margin spans the whole region
};

// ---------------------------------------------------------------------------------------------
// Linear interpolation of the nodal flow values at a point of an element.

// Read-only view of the nodal values that the strain trace and the thermal line carry along:
// vel is (2, nnod) component-fastest, the others have one entry per node (1-based nodes).
struct NodeFields {
  std::span<const double> vel;
  std::span<const double> eri;
  std::span<const double> er11;
  std::span<const double> er22;
  std::span<const double> er12;
  std::span<const double> er33;
  std::span<const double> sigi;
};

// The nodal values of the call state.
NodeFields FieldsOf(const SolverState& s);

// Values at a point, in the order of InterpPoint's results.
struct PointValues {
  double u1 = 0.0;   // radial velocity
  double u2 = 0.0;   // axial velocity
  double eri = 0.0;  // effective strain rate
  double r11 = 0.0;  // strain-rate components: radial, axial, shear, circumferential
  double r22 = 0.0;
  double r12 = 0.0;
  double r33 = 0.0;
  double sigi = 0.0;  // flow stress
};

// Interpolates with the area coordinates of the corner triangle of element e (mid-side nodes
// take no part): f = L1 f(N1) + L2 f(N2) + L3 f(N3). A point outside the triangle gets
// extrapolated values. e must be an element of the mesh.
PointValues InterpPoint(const MeshView& mesh, const NodeFields& fields, std::int32_t e, double px,
                        double py);

}  // namespace plovar
