#pragma once

#include <cstdint>
#include <span>

#include "geometry/path/path.h"

namespace torlen {

// A position along a polyline.
struct PolylinePos {
  Vec2 point;
  Vec2 dir;                  // unit direction of the edge that holds the point, or (0, 0)
  std::int64_t segment = 0;  // index of that edge
};

// The point of a segment nearest to some point, at parameter t in [0, 1].
struct SegmentParam {
  Vec2 point;
  double t = 0;
};

// The crossing of segments p1p2 and p3p4 at p1 + t(p2 - p1) = p3 + u(p4 - p3).
struct SegmentCrossing {
  bool found = false;
  double t = 0;
  double u = 0;
};

// Sum of the edge lengths, the closing edge included when closed.
double polylineLength(std::span<const Vec2> points, bool closed);

// The point at arc length s, clamped to the ends. Raises IndexError for
// an empty polyline.
PolylinePos pointAtLength(std::span<const Vec2> points, double s, bool closed);

// Signed number of turns of the ring around p, anticlockwise positive. A point
// on the boundary follows a half-open rule: for an anticlockwise axis-aligned
// square the bottom and left edges are inside, the top and right edges outside.
int windingNumber(std::span<const Vec2> ring, Vec2 p);

// The share of edge a -> b in windingNumber: +1 when it crosses p's y
// upwards with p on its left, -1 when downwards with p on its right, else 0.
int edgeWinding(Vec2 a, Vec2 b, Vec2 p);

// Non-zero rule over one ring.
bool pointInPolygon(std::span<const Vec2> ring, Vec2 p);

// Non-zero rule over the summed winding of all rings; holes run the other way.
bool pointInPolygons(std::span<const Polyline> rings, Vec2 p);

// Signed shoelace area, positive for anticlockwise rings; 0 below 3 points.
double polygonArea(std::span<const Vec2> ring);

bool isCounterClockwise(std::span<const Vec2> ring);

// Clamped projection of p on segment ab; a segment shorter than 1e-9 gives a.
// Inline: the segment grid measures every edge near a query with it.
inline SegmentParam closestOnSegment(Vec2 a, Vec2 b, Vec2 p) {
  Vec2 d = b - a;
  double len2 = lengthSquared(d);
  if (len2 < 1e-18) return {a, 0};
  double t = clampValue(dot(p - a, d) / len2, 0, 1);
  return {a + t * d, t};
}

double distToSegment(Vec2 a, Vec2 b, Vec2 p);

// Crossing of two segments, t and u clamped to [0, 1]; end points within about
// 1e-9 of the other segment count, parallel and collinear segments do not.
SegmentCrossing segmentsCross(Vec2 p1, Vec2 p2, Vec2 p3, Vec2 p4);

// The nearest point of a set of closed rings to a point, with the unit direction of the edge
// that holds it and the distance; earlier edges win ties. Not found for no edge longer than
// 1e-9 or a point that is not finite.
struct NearestOnPolylines {
  bool found = false;
  Vec2 point;
  Vec2 direction;
  double distance = 0;
};
NearestOnPolylines nearestPointOnPolylines(std::span<const Polyline> lines, Vec2 p);

// Bounds of all points, NaN coordinates skipped; empty for no points.
Rect polylinesBounds(std::span<const Polyline> set);

}  // namespace torlen
