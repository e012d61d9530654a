#pragma once

#include <span>
#include <vector>

#include "geometry/polygon/polygon.h"
#include "toolpaths/avoid/avoid_area.h"

namespace torlen {

// Areas grown for one tool and merged: outer rings anticlockwise, holes clockwise. The grid
// indexes the rings' edges so that the tests below cost what the edges near them cost; a set
// whose rings were set by hand is tested edge by edge until indexObstacleSet.
struct ObstacleSet {
  std::vector<Polyline> polygons;
  Rect bounds;  // of all ring points; empty without rings
  SegmentGrid grid;
  std::vector<int> cellWinding;  // the rings' winding number at each cell's centre
  bool indexed = false;
};

// A stretch of a segment, from parameter t0 to t1, inside the set or outside it.
struct SegmentInterval {
  double t0 = 0;
  double t1 = 1;
  bool inside = false;
};

// The areas whose passOver equals the flag, each merged (non-zero) and grown by clearance plus
// tool radius plus 0.02 mm (either counting as 0 when not above 0) with round corners, then
// merged together.
ObstacleSet buildObstacleSet(std::span<const AvoidArea> areas, double toolRadius, bool passOver);
// Bounds and edge grid of the set's rings.
void indexObstacleSet(ObstacleSet& set);

// The least distance to a ring edge; +infinity without rings.
double distanceToObstacles(const ObstacleSet& set, Vec2 p);
// Inside by the non-zero rule and more than 1e-5 from every edge: a point on an outline is
// outside.
bool isInsideObstacles(const ObstacleSet& set, Vec2 p);
// The box of a and b meets the set's bounds (closed, no tolerance).
bool segmentBoxOverlaps(const ObstacleSet& set, Vec2 a, Vec2 b);
// 0, 1 and the parameter along a-b of every edge crossing, sorted.
std::vector<double> crossingParams(const ObstacleSet& set, Vec2 a, Vec2 b);
// The segment cut at its crossings into stretches inside and outside, neighbours of one kind
// joined; a point (a = b) is one stretch, inside when a is.
std::vector<SegmentInterval> segmentIntervals(const ObstacleSet& set, Vec2 a, Vec2 b);
// Some stretch of a-b lies inside.
bool segmentEntersObstacles(const ObstacleSet& set, Vec2 a, Vec2 b);
// True when the grid shows at once that no point of the box is inside: the box misses the
// bounds, or every cell it reaches holds no edge and has its centre outside. False says nothing.
bool boxClearOfObstacles(const ObstacleSet& set, const Rect& box);

}  // namespace torlen
