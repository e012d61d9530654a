#pragma once

// How far a fitted path lies from its input: the discrete Hausdorff distance
// of the two flattened outlines, vertex to segment, taken both ways.

#include <span>
#include <vector>

#include "geometry/path/path.h"

namespace torlen {

// Both paths flattened with tol (closed ones as rings); 0 when either
// flattens to nothing.
double pathDeviation(const Path& a, const Path& b, double tol);

// One two-point polyline per edge, the closing edge included when closed; a
// single point gives one degenerate edge.
std::vector<Polyline> segmentsOfPolyline(std::span<const Vec2> points, bool closed);

// The largest distance of a point to its nearest edge, from 0, NaN distances
// ignored.
double maxDistanceToSegments(std::span<const Vec2> points, std::span<const Polyline> edges);

}  // namespace torlen
