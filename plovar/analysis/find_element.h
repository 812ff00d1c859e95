#pragma once
// Which element of the mesh holds a point: the point location of the strain trace and of the
// thermal line.

#include <cstdint>
#include <cstdlib>
#include <span>

namespace plovar {

struct SolverState;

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

// The pieces of the scan, shared with the indexed search (point_locator.h).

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

}  // namespace plovar
