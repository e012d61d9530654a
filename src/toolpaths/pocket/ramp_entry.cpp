/*
 * Takes the tool down to the next height at the start of a pass, by a plunge, along the edges of a
 * ring or in a zigzag. The ring ramp alone moves the start, so its result is the vertex from which
 * a full lap at toZ also clears the slope.
 */
#include "toolpaths/pocket/ramp_entry.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "geometry/polygon/polygon.h"
#include "toolpaths/generators/generators.h"
#include "toolpaths/toolpath_moves.h"

namespace torlen {

int rampInto(Toolpath& toolpath, const Polyline& points, bool closed, double fromZ, double toZ,
             const RampSettings& ramp, double feed) {
  if (points.empty()) return 0;
  if (ramp.kind == rkNone || ramp.distance <= 1e-6 || fromZ <= toZ + 1e-9) {
    addPlunge(toolpath, {points[0].x, points[0].y, toZ}, feed);
    return 0;
  }
  double l = std::min(ramp.distance, polylineLength(points, closed));
  if (ramp.kind == rkLinear && closed) {
    addFeed(toolpath, {points[0].x, points[0].y, fromZ}, feed);
    int n = static_cast<int>(points.size());
    double v = 0;
    for (int i = 0; i < n; ++i) {
      Vec2 a = points[i], b = points[(i + 1) % n];
      double len = length(b - a);
      // The ramp ends on this edge: with l 10, v 8 and an edge of 5 it ends 2/5 along, and the
      // rest is cut at toZ so that the tool stops on a vertex.
      if (v + len >= l) {
        Vec2 end = a + ((l - v) / std::max(len, 1e-12)) * (b - a);
        addFeed(toolpath, {end.x, end.y, toZ}, feed);
        addFeed(toolpath, {b.x, b.y, toZ}, feed);
        return (i + 1) % n;
      }
      addFeed(toolpath, {b.x, b.y, fromZ + (toZ - fromZ) * (v + len) / l}, feed);
      v += len;
    }
    return 0;
  }
  // No floor under the ramp; the lowest finite value, as the ramp interpolates between floors.
  std::vector<double> floors(points.size(), std::numeric_limits<double>::lowest());
  zigzagRamp(toolpath, points, floors, closed, 0, l, fromZ, toZ);
  return 0;
}

}  // namespace torlen
