#pragma once

#include <cstdint>
#include <span>

#include "geometry/path/path.h"

namespace torlen {

// How a corner on the outer side of an offset is filled.
enum JoinKind : std::uint8_t {
  jkRound = 0,  // arc of radius abs(distance) round the corner; any value but 1 and 2 acts so
  jkMiter = 1,  // offset lines extended to their crossing, when within 4 abs(distance); else bevel
  jkBevel = 2,  // straight line between the two offset points
};

// Per-corner override: a corner within 0.0001 of p (squared distance at most
// 1e-8) takes kind; the first matching entry wins.
struct CornerJoin {
  Vec2 p;
  JoinKind kind = jkRound;
};

// The set's boundaries moved by distance to the right of their direction of
// travel (outer rings anticlockwise grow for distance > 0), with the given
// corner joins, merged by the positive union at scale 10000; rings that come
// out closer to the input than the distance are dropped and the rest are
// simplified within 0.4 tolerance. A distance below 1e-12 in size gives the
// input merged the same way.
PolygonSet offsetPolygons(const PolygonSet& set, double distance, double tolerance, JoinKind kind,
                          std::span<const CornerJoin> overrides);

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

JoinKind cornerJoinKind(Vec2 corner, JoinKind kind, std::span<const CornerJoin> overrides);

}  // namespace torlen
