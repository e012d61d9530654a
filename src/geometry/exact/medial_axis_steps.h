#pragma once

// Steps of the medial axis that the tests call.

#include <cstdint>
#include <span>
#include <vector>

#include "geometry/exact/medial_axis.h"

namespace torlen {

struct BoundarySample {
  Vec2 pos;
  std::int64_t poly = 0;   // index of the polygon in the input
  std::int64_t index = 0;  // running number within the polygon, from 0
  bool corner = false;     // the sample sits on a sharp corner
};

// By polygon index: its number of samples.
using SampleCounts = std::vector<std::int64_t>;
// By polygon index: the ascending indices of its corner samples.
using CornerIndices = std::vector<std::vector<std::int64_t>>;

// Samples of each polygon of more than 2 points, polygon by polygon: each
// edge (the closing one included) is cut into ceil(length / step) equal
// pieces (at least 1; one for an edge whose length is not finite), and its
// start vertex may be a corner. Raises the ValueErrors of medialAxis.
std::vector<BoundarySample> sampleBoundary(std::span<const Polyline> polygons, double step,
                                           double cornerAngle);

// The sample positions moved by the deterministic jitter: sample k by
// (jx, jy) * step * 2e-5 with jx, jy in [-0.5, 0.5] from a hash of a running
// 32-bit seed that starts at 0 on every call.
std::vector<Vec2> jitterSamples(std::span<const BoundarySample> samples, double step);

// The angle in radians between the directions into and out of vertex i (0 on
// a straight run); a direction shorter than 1e-9 counts as (0, 0).
double turnAngle(const Polyline& polygon, std::int64_t i);

// A turn above cornerAngle degrees that is either above 60 degrees or more
// than 2.5 times the larger turn of the two neighbouring vertices.
bool isSharpCorner(const Polyline& polygon, std::int64_t i, double cornerAngle);

// Distance in samples along the shared boundary; the largest int64 when a and
// b lie on different polygons.
std::int64_t sampleGap(const BoundarySample& a, const BoundarySample& b,
                       const SampleCounts& counts);

// Whether a corner lies on the shorter way between a and b along their
// polygon (a or b itself included); false across polygons.
bool cornerBetween(const BoundarySample& a, const BoundarySample& b, const SampleCounts& counts,
                   const CornerIndices& corners);

// One list per node; edge i is appended to the lists of both its ends.
std::vector<std::vector<std::int64_t>> buildAdjacency(const MedialGraph& graph);

// The end of the edge that is not `node`.
std::int64_t otherEnd(const MedialGraph& graph, std::int64_t edge, std::int64_t node);

// For each corner position q in order: among the nodes with fewer than two
// edges (those added here included), those with |center - q| <= 1.5 radius +
// 2 step, the one with the smallest |center - q| - radius (the lowest index
// on ties); when it has exactly one edge it gets a new end node {q, 0}. The
// graph's adjacency must be current and is kept so.
void extendCorners(MedialGraph& graph, std::span<const Vec2> corners, double step);

}  // namespace torlen
