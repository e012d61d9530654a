#pragma once

#include <vector>

#include "geometry/path/path.h"
#include "geometry/polygon/polygon_offset.h"
#include "toolpaths/moulding/moulding_params.h"

namespace torlen {

// A corner of a rail: inside corners turn towards the side the profile hangs on.
struct SweepRailCorner {
  Vec2 point;
  bool inside = false;
  Vec2 inDir, outDir;  // unit directions of the segments meeting there
};

// A rail made ready for passes: the profile hangs outside a closed rail and to the right of an
// open one, and every pass is an inward offset of the outline at the reach.
struct MouldingRail {
  Polyline points;  // flattened, duplicates within 1e-9 dropped
  bool closed = false;
  bool ccw = false;
  PolygonSet outline;
  double reach = 0;
  bool sharpDefault = false;
  std::vector<CornerJoin> insideJoins;  // at the outline's points of the rail's inside corners
};

// The rail's corners, turns below 3 degrees and segments of no length left out.
std::vector<SweepRailCorner> railCorners(const Path& rail);
// Empty points when the rail has too few points to follow.
MouldingRail prepareMouldingRail(const Path& rail, double tolerance, double reach,
                                 const MouldingParams& params);
// The contours at distance u from the rail, each in the rail's own direction.
std::vector<Polyline> railPassLoops(const MouldingRail& rail, double u, double tolerance);

}  // namespace torlen
