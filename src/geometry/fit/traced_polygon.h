#pragma once

// Simplification of rings traced from pixel masks into straight-sided
// polygons whose vertices sit where the sides meet, in pixel units.

#include <cstdint>
#include <span>

#include "geometry/path/path.h"

namespace torlen {

// A least-squares line: the centroid of the fitted points and a unit
// direction, (0, 0) for a degenerate fit.
struct LineFit {
  Vec2 point;
  Vec2 dir;
};

// The ring's Douglas-Peucker points (anchored at point 0 and the point
// farthest from it), thinned to at least max(tol, 1) apart, each side
// replaced by the line fitted to its points and each vertex moved to where
// its two lines cross when they cross at more than about 9.8 degrees within
// 2 tol + 1 of it. A ring that cannot be simplified (fewer than 4 points, a
// tolerance that is not above 0, fewer than 3 vertices left) comes back
// unchanged; the result repeats no closing point.
Polyline simplifyTracedPolygon(std::span<const Vec2> ring, double tol);

// The line fitted to the edges of the ring from point first forwards to point
// last, wrapping past the end; its direction points from first towards last.
// Raises IndexError "ring index outside the ring" for an index outside it.
LineFit fitLineToRun(std::span<const Vec2> ring, std::int64_t first, std::int64_t last);

}  // namespace torlen
