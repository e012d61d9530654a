#pragma once

// The steps of offsetPolygons, each its own operation for the tests; the
// open offsets and stroke outlines build on them too.

#include <span>

#include "geometry/polygon/polygon_offset.h"

namespace torlen {

// The raw offset of one ring, which may cross itself, with a detour through
// every inner corner; empty below 3 points. (offsetPolygons itself meets
// inner corners at the crossing of their offset edges where that lies within
// half of each edge, which leaves the same region without the loop.)
Polyline offsetPolygon(std::span<const Vec2> ring, double distance, double arcTolerance,
                       JoinKind kind, std::span<const CornerJoin> overrides);

// Appends the join of corner v: E, then the miter point or the arc points,
// ending on D (the arc ends on D itself). u and w are the unit directions in
// and out, cross their cross product; a reversal (the ring turning back) gets
// a flat end from miter and bevel joins.
void addJoin(Vec2 v, Vec2 E, Vec2 D, Vec2 u, Vec2 w, double distance, double cross, bool reversal,
             double arcTolerance, JoinKind kind, Polyline& out);

// Appends the points of the arc after its start, up to and including its end:
// at most 720 pieces, each within arcTolerance of the circle.
void addArcPoints(Vec2 centre, double radius, double startAngle, double endAngle, bool ccw,
                  double arcTolerance, Polyline& out);

// The kind of the first override that matches the corner, else kind.
JoinKind cornerJoinKind(Vec2 corner, JoinKind kind, std::span<const CornerJoin> overrides);

}  // namespace torlen
