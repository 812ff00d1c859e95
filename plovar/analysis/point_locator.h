#pragma once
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

#include <cstdint>
#include <vector>

#include "plovar/analysis/find_element.h"

namespace plovar {

class PointLocator {
 public:
  // Builds the buckets over the current node positions; the mesh must not move while the
  // locator is used.
  explicit PointLocator(const MeshView& mesh);

  // Exactly FindElement(mesh, px, py).
  std::int32_t Find(double px, double py) const;

 private:
  struct Cell {
    std::int32_t i, j;
  };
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
  // Bucket lists in compressed form: the elements of cell c are list[start[c] .. start[c+1]),
  // in increasing order.
  std::vector<std::int32_t> byCentroidStart_, byCentroid_;
  std::vector<std::int32_t> maybeInStart_, maybeIn_;
  std::vector<std::int32_t> anywhere_;  // elements whose margin spans the whole region
};

}  // namespace plovar
