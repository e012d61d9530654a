#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "geometry/core/core.h"

namespace torlen {

// A Delaunay triangulation with half-edge adjacency. Half-edge e runs from
// triangles[e] to the next vertex of triangle e / 3; halfedges[e] is the
// opposite half-edge in the neighbouring triangle, or -1 on the convex hull,
// and halfedges[halfedges[e]] == e. Triangles and the hull are clockwise in a
// y-up frame.
struct Triangulation {
  std::vector<Vec2> points;  // the input, in input order
  std::vector<std::int64_t> triangles;
  std::vector<std::int64_t> halfedges;
  std::vector<std::int64_t> hull;  // point indices in walking order
};

// Triangulates by an incremental sweep hull with exact orientation and
// in-circle signs. Never fails: fewer than 3 points, or points that are all
// collinear or coincident, give no triangles and an empty hull. Left out (kept
// in points, in no triangle): points with a non-finite coordinate, points
// within 1e-12 in both coordinates of the point inserted before them, and
// points that see no hull edge when their turn comes.
Triangulation delaunay(std::span<const Vec2> points);

std::int64_t triangleCount(const Triangulation& t);

}  // namespace torlen
