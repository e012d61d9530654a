/*
 * Flattens a path, offsets it as a ring or an open line, and rebuilds each result as a path.
 */
#include "geometry/polygon/path_offset.h"

#include <algorithm>

#include "geometry/path/path.h"
#include "geometry/polygon/polyline.h"
#include "geometry/polygon/polyline_offset.h"

namespace torlen {

std::vector<Path> offsetPath(const Path& path, double distance, double tolerance, JoinKind kind) {
  std::vector<Path> result;
  Polyline line = flattenPath(path, tolerance);
  if (path.closed) {
    if (line.size() < 3) return result;
    bool clockwise = !isCounterClockwise(line);
    // A positive distance moves edges to their right, which is outward only on a counter-clockwise
    // ring.
    if (clockwise) std::reverse(line.begin(), line.end());
    for (Polyline& ring : offsetPolygons({line}, distance, tolerance, kind, {})) {
      // Holes are turned round too, so they still run opposite to the outer rings.
      if (clockwise) std::reverse(ring.begin(), ring.end());
      result.push_back(pathFromPolyline(ring, tolerance / 2, true));
    }
  } else {
    for (const Polyline& piece : offsetPolyline(line, distance, tolerance, kind, {})) {
      result.push_back(pathFromPolyline(piece, tolerance / 2, false));
    }
  }
  return result;
}

}  // namespace torlen
