#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "geometry/path/path.h"

namespace torlen {

// Drops every point equal to the previously kept one within tolerance on both
// axes; when closed, also a last point equal to the first.
Polyline dropDuplicatePoints(std::span<const Vec2> points, double tolerance, bool closed);

// Drops the straight-through corners of a ring: a point stays when its turn
// exceeds tolerance times the summed lengths of its two edges, or when the
// ring reverses there. Repeated points are judged once, by their distinct
// neighbours. Rings of fewer than 3 points come back unchanged.
Polyline dropCollinearPoints(std::span<const Vec2> ring, double tolerance);

// Cuts every edge into ceil(length / maxStep) equal pieces (at most
// kMaxDensifyPieces); maxStep <= 0 or NaN leaves the edges whole.
Polyline densifyPolyline(std::span<const Vec2> points, double maxStep, bool closed);
inline constexpr double kMaxDensifyPieces = 65536;

// The Douglas-Peucker marking of points[first .. last]: sets keep for every
// point that stays, the two ends not included.
void markSimplified(std::span<const Vec2> points, std::size_t first, std::size_t last,
                    double tolerance, std::vector<bool>& keep);

// Douglas-Peucker simplification of an open polyline, end points kept; a point
// stays only when it lies strictly farther than tolerance from the chord.
Polyline simplifyPolyline(std::span<const Vec2> points, double tolerance);

// Douglas-Peucker simplification of a closed ring, split at its first point
// and the point farthest from it. Rings that would fall below 3 points, rings
// of fewer than 4 points and tolerances <= 0 come back unchanged.
Polyline simplifyRing(std::span<const Vec2> ring, double tolerance);

}  // namespace torlen
