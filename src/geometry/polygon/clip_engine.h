#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "geometry/path/path.h"
#include "geometry/polygon/clip_types.h"

namespace torlen {

// Boolean operations on two polygon sets (subject and clip) on integer
// coordinates, by building the planar arrangement of all their edges. The
// set operations of polygon_ops.h are its callers; its steps are in
// clip_engine_steps.h.

struct IntPoint {
  std::int64_t x = 0;
  std::int64_t y = 0;
  friend bool operator==(IntPoint, IntPoint) = default;
};

// Largest coordinate magnitude the engine takes once scaled: every side test
// and crossing point is then exact in 128-bit integers.
inline constexpr std::int64_t kMaxClipCoordinate = std::int64_t{1} << 40;

// Most edges one operation may hold, counting the pieces made at crossings.
inline constexpr std::size_t kMaxClipSegments = std::size_t{1} << 22;

// One input edge; tag 0 is the subject, 1 the clip. splits are the points at
// which it is still to be cut.
struct ClipSegment {
  IntPoint a;
  IntPoint b;
  std::int64_t tag = 0;
  std::vector<IntPoint> splits;
};

// Each coordinate times scale, rounded half away from zero. Raises ValueError
// for a non-finite result or one beyond kMaxClipCoordinate.
IntPoint toIntPoint(Vec2 p, double scale);
Vec2 fromIntPoint(IntPoint p, double scale);

// Appends the edges of each ring (closed, either direction) with tag 0 or 1.
// Repeated points and rings of fewer than 3 distinct points add nothing.
void addClipPaths(std::vector<ClipSegment>& segments, const PolygonSet& rings, std::int64_t tag,
                  double scale);

// Runs the operation; fillRules are the subject's, then the clip's. The rings
// come back in drawing units: outer boundaries anticlockwise, holes
// clockwise, no two crossing, no straight-through points.
PolygonSet executeClip(std::vector<ClipSegment> segments, std::array<FillRule, 2> fillRules,
                       ClipOp op, double scale);

// addClipPaths of the subject (tag 0) and the clip (tag 1), then
// executeClip, without making the ClipSegment sequence.
PolygonSet clipRings(const PolygonSet& subject, const PolygonSet& clip,
                     std::array<FillRule, 2> fillRules, ClipOp op, double scale);

}  // namespace torlen
