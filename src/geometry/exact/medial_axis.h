#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <utility>
#include <vector>

#include "geometry/path/path.h"

namespace torlen {

// A point of the medial axis and the radius of the inscribed circle there.
struct MedialNode {
  Vec2 center;
  double radius = 0;
};

// Nodes, edges between them (pairs of node indices) and, per node, the
// indices of its edges in the order they were added.
struct MedialGraph {
  std::vector<MedialNode> nodes;
  std::vector<std::pair<std::int64_t, std::int64_t>> edges;
  std::vector<std::vector<std::int64_t>> adjacency;
};

// Consecutive nodes are joined by an edge of the graph; a closed loop repeats
// its first node at the end.
using MedialChain = std::vector<MedialNode>;

// The most boundary samples medialAxis takes (the callers' step rules give
// far fewer).
inline constexpr std::int64_t kMaxMedialSamples = 10'000'000;

// The medial axis of closed polygons (outer rings anticlockwise, holes
// clockwise, each implicitly closed): the boundary is sampled every `step`
// or closer, the samples jittered by at most 1e-5 step and triangulated; the
// circumcentres of the triangles inside the polygons become nodes and the
// dual edges between them axis edges, unless their two samples are
// neighbours along the same boundary (within minSeparation samples and no
// corner between them). Leaves are then extended into corners sharper than
// cornerAngle degrees, ending at radius 0, and short fragments are pruned.
// The same input always gives the same graph.
//
// Every node centre lies inside the polygons, and with d its distance to the
// polygons' boundary and s = 1.0001 step:
//   -2e-5 step <= radius - d <= radius - sqrt(max(0, radius^2 - s^2 / 4)) + 2e-5 step,
// that is the radius is the distance to the nearest boundary sample, which
// falls short of d by at most the sagitta of a chord of one step.
//
// No error for geometric reasons: too few samples, no triangles or no
// interior circumcentres give the empty graph. Raises ValueError
// "medial axis: step X is not a finite number above 0", or
// "medial axis: step X is too small for the outlines (over 10000000 samples)".
// poll, when given, is called between the stages (a caller that stops raises from it).
MedialGraph medialAxis(std::span<const Polyline> polygons, double step, double cornerAngle,
                       std::int64_t minSeparation, const std::function<void()>& poll = {});

// The graph cut into chains between branch points (3 or more edges) and end
// points (1 edge), then the closed loops that remain.
std::vector<MedialChain> medialAxisChains(const MedialGraph& graph);

}  // namespace torlen
