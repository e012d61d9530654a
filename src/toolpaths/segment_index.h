#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "geometry/core/core.h"
#include "toolpaths/toolpath.h"

namespace torlen {

// The cutting moves of a toolpath as straight segments grouped into runs of continuous cutting
// and bucketed in a uniform grid, for finding the move under the pointer.

struct IndexSegment {
  Vec3 a;                // start point
  Vec3 b;                // end point
  std::int64_t run = 0;  // runs are numbered 0, 1, 2 ... in move order
  double along = 0;      // XY distance along the run from its start to a
  double length = 0;     // XY length
};

struct SegmentIndex {
  std::vector<IndexSegment> segments;  // in move order
  Vec2 origin;                         // lowest X and Y of the segment ends
  double cell = 0;
  std::int64_t cols = 0;
  std::int64_t rows = 0;
  // Per cell, row-major, the segments passing through it.
  std::vector<std::vector<std::int32_t>> cells;
};

using SegmentIndexPtr = std::shared_ptr<SegmentIndex>;

struct RunSample {
  double distance = 0;  // along the run
  Vec3 point;
  Vec3 direction;  // unit vector of the segment, Z included
};

struct NearestSegment {
  std::int64_t segment = -1;  // -1: none strictly closer than maxDistance
  double t = 0;
  double distance = 0;
};

// The feed, plunge and arc moves (arcs as chords within 0.02 mm) longer than 1e-4 mm in XY.
// Segments with a coordinate that is not finite are left out.
SegmentIndexPtr buildSegmentIndex(const Toolpath& toolpath);

// The segment nearest to the point (in XY, or in 3D when use3D) strictly closer than
// maxDistance; the first found in ring order wins a tie.
NearestSegment nearestSegment(const SegmentIndex* index, Vec3 point, double maxDistance,
                              bool use3D);

// Points at whole multiples of spacing along the run of the segment, within halfWindow of the
// position t along that segment, with the direction of travel there.
std::vector<RunSample> runSamples(const SegmentIndex* index, std::int64_t segment, double t,
                                  double spacing, double halfWindow);

// The XY distance from the point to the nearest other pass: a segment of another run, or of the
// same run but further along it than 1.5 times the distance plus 0.05 from where the point lies
// on it; maxDistance when there is none closer.
double clearanceToOtherPasses(const SegmentIndex* index, Vec2 point, std::int64_t run, double along,
                              double maxDistance);

}  // namespace torlen
