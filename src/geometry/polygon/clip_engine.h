#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "base/scratch_vector.h"
#include "geometry/core/vec.h"
#include "geometry/path/path.h"

namespace torlen {

// Boolean operations on two polygon sets (subject and clip) on integer
// coordinates, by building the planar arrangement of all their edges.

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

enum ClipOp : std::uint8_t {
  coUnion = 0,
  coIntersection = 1,
  coDifference = 2,  // subject and not clip
  coXor = 3,         // every value above 3 acts as this one
};

// How a winding number becomes inside; values other than 1 and 2 act as 0.
enum FillRule : std::uint8_t {
  frNonZero = 0,
  frEvenOdd = 1,
  frPositive = 2,
};

// Edge between two nodes, lo < hi; count is the net number of subject and of
// clip segments running from lo to hi (negative when they run back).
struct ClipEdge {
  std::int64_t lo = 0;
  std::int64_t hi = 0;
  std::array<std::int64_t, 2> count{};
};

// The arrangement. Edge i gives half-edge 2i (lo to hi) and 2i+1 (hi to lo);
// the half-edges leaving node v are
// halfEdges[firstHalfEdge[v] .. firstHalfEdge[v + 1]), anticlockwise from the
// direction just above -pi, and position[h] is h's place in that list.
struct ClipGraph {
  ScratchVector<IntPoint> nodes;
  ScratchVector<ClipEdge> edges;
  ScratchVector<std::uint32_t> firstHalfEdge;
  ScratchVector<std::uint32_t> halfEdges;
  ScratchVector<std::uint32_t> position;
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

// One sweep over all segments; true when any split point was added.
bool findIntersections(std::vector<ClipSegment>& segments);

// Adds to a's and b's splits where they cross or one's endpoint lies inside
// the other; true when anything was added.
bool intersectSegments(ClipSegment& a, ClipSegment& b);

// Cuts every segment at its splits, in order along it.
std::vector<ClipSegment> splitSegments(const std::vector<ClipSegment>& segments);

// Nodes, merged edges with their counts and the sorted node lists. The
// segments must already meet only at their endpoints.
ClipGraph buildClipGraph(std::span<const ClipSegment> segments);

// Rings along the half-edges whose region is inside and whose twin's region
// is outside, each turning as sharply left as it can at every node.
PolygonSet traceClipRings(const ClipGraph& graph, std::span<const std::uint32_t> halfEdgeRegion,
                          std::span<const std::uint8_t> regionInside, double scale);

}  // namespace torlen
