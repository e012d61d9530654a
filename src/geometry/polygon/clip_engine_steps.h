#pragma once

// The steps of executeClip, each its own operation for the tests.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "base/scratch_vector.h"
#include "geometry/polygon/clip_engine.h"

namespace torlen {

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
