#pragma once

#include <cstdint>
#include <limits>

#include "geometry/path/path_types.h"

namespace torlen {

// The point of a path nearest to a query point.
struct PathHit {
  Vec2 point;
  double distance = std::numeric_limits<double>::infinity();  // +inf: nothing found
  std::int64_t segment = 0;                                   // segment that holds the point
  double t = 0;                                               // position within it, in [0, 1]
};

// Exact bounds: every vertex and the extreme points of arcs and Beziers
// (control points are not merged); empty for an empty path.
Rect pathBounds(const Path& path);
Rect arcBounds(Vec2 a, Vec2 b, double bulge);
// Exact bounds of the cubic: its end points and the points where x or y
// turns.
Rect bezierBounds(Vec2 p0, Vec2 c1, Vec2 c2, Vec2 p3);

Vec2 bezierPoint(Vec2 p0, Vec2 c1, Vec2 c2, Vec2 p3, double t);
Vec2 bezierDerivative(Vec2 p0, Vec2 c1, Vec2 c2, Vec2 p3, double t);

// Segment i runs from vertex i to vertex (i + 1) mod n, at t from 0 to 1 (a
// line linearly, an arc by angle, a Bezier by its parameter). The last vertex
// of an open path starts a plain line back to the first. These raise
// IndexError ("segment index outside the path") for i outside 0 .. n - 1.
Vec2 segmentPoint(const Path& path, std::int64_t i, double t);
// Unit tangent in the direction of travel; (0, 0) where it has no direction.
Vec2 segmentTangent(const Path& path, std::int64_t i, double t);
// Arcs exactly, Beziers by their polyline flattened at 0.01.
double segmentLength(const Path& path, std::int64_t i);
double pathLength(const Path& path);

// The nearest point of the path to p, the earliest segment winning a tie.
// Beziers are measured on their polyline flattened with tolerance, and t on
// them is the fraction of that polyline's pieces.
PathHit closestPointOnPath(const Path& path, Vec2 p, double tolerance);

// True when some point of segment ab lies in the closed rectangle; false for
// an empty rectangle and for non-finite end points.
bool segmentIntersectsRect(Vec2 a, Vec2 b, const Rect& r);
// True when the outline of the path, flattened with tolerance, touches the
// closed rectangle. A rectangle inside a closed shape but clear of its
// outline is not touched.
bool pathIntersectsRect(const Path& path, const Rect& r, double tolerance);

}  // namespace torlen
