#pragma once

#include <vector>

#include "geometry/path/path.h"

namespace torlen {

// A polyline with a height per vertex and its cumulative lengths.
struct MeasuredPath {
  std::vector<Vec3> points;
  std::vector<double> cumulative;  // distance of each point from the first; closed: one more
  bool closed = false;
  double length = 0;
};

MeasuredPath measurePath(std::vector<Vec3> points, bool closed);

// The point at distance s: wrapped on a closed path, clamped to 0 .. length on an open one.
Vec3 pointAtDistance(double s, const MeasuredPath& path);

// A flute of length L with ramps of a at the start and b at the end, straight or smoothstep.
struct FluteRamp {
  double length = 0;
  double rampIn = 0;
  double rampOut = 0;
  bool smooth = false;
};

// The fraction of the full depth at distance s along the flute.
double flutingDepthFactor(double s, const FluteRamp& ramp);

// The length of edge i to i + 1 (wrapping) of a closed ring.
double edgeLength(const Polyline& ring, int i);
// |cross| of the unit edges into and out of vertex i; edges of 1e-9 or less count as zero.
double turnSine(const Polyline& ring, int i);

// Whether a point lies within reach of a rectangle (0 inside it), when the test is on.
struct RectReach {
  bool enabled = false;
  Rect rect;
  double reach = 0;
};
bool nearRectTest(Vec2 point, const RectReach& ctx);

// Level 0 lies half a millimetre above the start depth, level i at z0 - depths[i - 1].
double levelZ(int i, double z0, double startDepth, const std::vector<double>& depths);

inline const Path& lastItem(const std::vector<Path>& paths) { return paths.back(); }

}  // namespace torlen
