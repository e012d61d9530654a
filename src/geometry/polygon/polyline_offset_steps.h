#pragma once

// The distance tests of offsetPolyline against its source, each its own
// operation for the tests.

#include <span>

#include "geometry/path/path.h"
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

// True when every segment of the source lies at least minDist from p.
bool farFromPolyline(Vec2 p, const OffsetSource& source);
// The nearest point of the source's segments, the first nearest winning; the
// only point of a one-point source.
Vec2 closestOnPolyline(Vec2 p, const OffsetSource& source);
double distToPolyline(Vec2 p, const OffsetSource& source);
// True when segment a-b crosses a segment of the source.
bool crossesPolyline(Vec2 a, Vec2 b, const OffsetSource& source);

}  // namespace torlen
