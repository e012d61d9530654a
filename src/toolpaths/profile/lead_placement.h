#pragma once

#include <cstdint>
#include <memory>

#include "geometry/path/path.h"
#include "toolpaths/params/params.h"
#include "toolpaths/profile/bounds_grid.h"

namespace torlen {

// The waste side of one Profile run: outside the run's loops moved in by the tolerance for an
// outside profile or a cut on the line, inside them moved out by it for an inside profile. The
// moved loops are not built: a point within the tolerance of a loop counts as beyond it.
class WasteRegion {
 public:
  WasteRegion(const PolygonSet& loops, CutSide side, double tolerance);
  bool onWasteSide(Vec2 p) const;

 private:
  bool nearLoop(Vec2 p) const;

  PolygonSet loops_;
  CutSide side_;
  double tolerance_;
  BoundsGrid rings_;                           // bounds of each loop
  std::vector<std::pair<int, int>> segments_;  // loop and first point of every segment
  BoundsGrid segmentIndex_;                    // bounds of each segment grown by the tolerance
  mutable std::vector<int> near_;
};

// Where a closed loop of a Profile starts and how much of its lead it keeps.
struct LeadPlacement {
  Polyline loop;
  double overlap = 0;        // cut again past the start before the lead-out
  double startFraction = 0;  // perimeter fraction of the vector at the loop's start
  LeadSettings lead;         // length halved or quartered, or kind 0, where it had no room
  bool dropped = false;      // the lead asked for was left off
};

struct LeadPlacementInput {
  const Polyline* loop = nullptr;    // oriented and aligned with its vector's first point
  const Polyline* source = nullptr;  // the vector, flattened
  std::int64_t id = 0;
  CutSide side = csOutside;
  bool leadOnRight = false;
  bool againstSource = false;
  const LeadSettings* lead = nullptr;  // the parameters'
  double tolerance = 0.01;
  const WasteRegion* waste = nullptr;
};

LeadPlacement placeLead(const LeadPlacementInput& in);

// The first hand-placed lead of the vector, when the lead kind is not 0 and id is not 0.
bool leadPosition(const LeadSettings& lead, std::int64_t id, LeadPosition& found);
// The closed loop started at its point nearest the given point.
Polyline rotateLoopNearest(const Polyline& loop, Vec2 point);
// The distance along the closed loop from its first point to its point nearest the given one.
double lengthAlongToNearest(const Polyline& loop, Vec2 point);
// Whether both leads at the loop's start stay on the waste side (9 samples a segment, those
// within 4 tolerances of the start skipped).
bool leadsClear(const Polyline& loop, bool leadOnRight, const LeadSettings& lead,
                const WasteRegion& waste, double tolerance);

}  // namespace torlen
