#pragma once

#include <span>
#include <vector>

#include "geometry/path/path.h"
#include "geometry/polygon/polygon_offset.h"
#include "geometry/polygon/segment_grid.h"

namespace torlen {

// The polyline an open offset is measured against, with the least distance
// its pieces must keep (0.999 abs(distance) - tolerance).
struct OffsetSource {
  Polyline points;  // open, consecutive points within 1e-9 merged
  double minDist = 0;
  SegmentGrid grid;  // of points' segments, for fast distance tests
};

OffsetSource newOffsetSource(std::span<const Vec2> polyline, double distance, double tolerance);

// The open polyline moved by distance to the right of its direction of travel,
// cut where it comes closer to the source than the distance and joined again
// across short gaps: pieces of at least 2 points. A distance below 1e-12 in
// size, or a polyline of fewer than 2 distinct points, gives the source alone.
std::vector<Polyline> offsetPolyline(std::span<const Vec2> polyline, double distance,
                                     double tolerance, JoinKind kind,
                                     std::span<const CornerJoin> overrides);

// True when every segment of the source lies at least minDist from p.
bool farFromPolyline(Vec2 p, const OffsetSource& source);
// The nearest point of the source's segments, the first nearest winning; the
// only point of a one-point source.
Vec2 closestOnPolyline(Vec2 p, const OffsetSource& source);
double distToPolyline(Vec2 p, const OffsetSource& source);
// True when segment a-b crosses a segment of the source.
bool crossesPolyline(Vec2 a, Vec2 b, const OffsetSource& source);

}  // namespace torlen
