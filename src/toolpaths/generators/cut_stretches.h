#pragma once

#include <vector>

#include "geometry/path/path.h"
#include "toolpaths/toolpath.h"

namespace torlen {

// A cut as points with one height each; positions are distances from its first point along the
// direction of travel, wrapping with the length on a closed cut.

// The point at a distance along the cut.
Vec2 pointAtLoopLength(const Polyline& points, double distance, bool closed);

struct CutPrefix {
  Polyline points;  // without the first point, where the tool stands
  std::vector<double> heights;
  Vec2 direction;  // of the last segment walked
};

// The stretch of a closed cut from its start up to a distance.
CutPrefix pathPrefix(const Polyline& points, const std::vector<double>& heights, double distance);

struct SlicePoint {
  double x = 0, y = 0, z = 0;
  double distance = 0;  // from the slice's start
};

// The cut between distances s and e, in the direction from s to e, without the point at s; on
// a closed cut every lap the interval touches counts.
std::vector<SlicePoint> pathSlice(const Polyline& points, const std::vector<double>& heights,
                                  bool closed, double s, double e);

// Feeds along the slice from s to e descending linearly from z0 to z1, never below the cut's own
// heights.
void rampAlong(Toolpath& toolpath, const Polyline& points, const std::vector<double>& heights,
               bool closed, double s, double e, double z0, double z1);

// Feeds forward and back between s and s + length while descending from zTop to zBottom in legs
// of at most half the drop (at least 0.1 mm), ending at s at zBottom.
void zigzagRamp(Toolpath& toolpath, const Polyline& points, const std::vector<double>& heights,
                bool closed, double s, double length, double zTop, double zBottom);

}  // namespace torlen
