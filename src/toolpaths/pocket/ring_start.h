#pragma once

#include "geometry/path/path.h"

namespace torlen {

// Whether the straight link a-b lies inside the region (non-zero rule): its middle inside and
// no ring edge crossing it away from its ends (1e-6 mm). A link shorter than 1e-12 is inside
// when its point is.
bool segmentInsideRegion(const PolygonSet& region, Vec2 a, Vec2 b);

// The closed ring rotated to start at its vertex nearest q, or, when that vertex lies inside a
// flattened arc, where the arc begins: back along the ring over vertices of like edge lengths
// and turns, no farther than q is from the ring and over fewer than half the vertices.
Polyline startRingNear(const Polyline& ring, Vec2 q);

}  // namespace torlen
