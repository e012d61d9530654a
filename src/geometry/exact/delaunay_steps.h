#pragma once

// Steps of the sweep-hull triangulation that the medial axis and the tests
// call.

#include <cstdint>
#include <span>

#include "geometry/core/core.h"
#include "geometry/exact/delaunay.h"

namespace torlen {

// The same triangulation as delaunay, the sweep keeping its points and
// triangles in memory by their place rather than by their insertion order:
// faster for dense samples along curves, such as the medial axis's boundary
// samples, whose flips reach triangles made long before; slower for points
// spread evenly, whose flips stay near the sweep's front.
Triangulation delaunayByPlace(std::span<const Vec2> points);

// A monotone stand-in for the angle of (dx, dy), in [0, 1): 0 towards (-1, 0),
// growing anticlockwise (0.25 at (0, -1), 0.5 at (1, 0), 0.75 at (0, 1)).
// NaN for (0, 0).
double pseudoAngle(double dx, double dy);

// The hull-hash bucket of p around centre: floor(hashSize * pseudoAngle)
// modulo hashSize, and bucket 0 where the angle is NaN (p on the centre, or a
// non-finite difference).
std::int64_t hullHashKey(Vec2 p, Vec2 centre, std::int64_t hashSize);

// The circumcentre of a, b, c; the centroid when they are too close to
// collinear (|cross| < 1e-300).
Vec2 circumcenter(Vec2 a, Vec2 b, Vec2 c);

// The squared circumradius by the same formulas, unguarded: collinear points
// give infinity or NaN.
double circumradius2(Vec2 a, Vec2 b, Vec2 c);

// The half-edge after and before e in its triangle.
inline std::int64_t nextHalfedge(std::int64_t e) { return e % 3 == 2 ? e - 2 : e + 1; }
inline std::int64_t prevHalfedge(std::int64_t e) { return e % 3 == 0 ? e + 2 : e - 1; }

}  // namespace torlen
