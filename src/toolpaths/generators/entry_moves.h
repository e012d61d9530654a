#pragma once

#include "geometry/path/path.h"
#include "toolpaths/toolpath.h"

namespace torlen {

// The state a helical or lifted entry works on, owned by its caller.
struct EntryContext {
  double entryZ = 0;  // where the plunge starts: the lower of safe Z and the ramp start
  double cutZ = 0;    // the level being cut
  Toolpath* toolpath = nullptr;
  double slope = 0;       // tan(helix angle)
  int arcDirection = 0;   // as addArc takes it: 0 clockwise, 1 anticlockwise
  double plungeFeed = 0;  // mm/min, the feed of the helical descent and of plunges in time rules
  double safeZ = 5;
  double feedRate = 0;  // mm/min
  double lift = 0;      // return lift of links
  double flatRadius = 0;
};

// At most this many half turns in one helix: ValueError beyond it.
inline constexpr std::int64_t kMaxHelixHalfTurns = 100000;

// To above point at safe Z, then down to cutZ: a rapid to entryZ first when that lies above
// cutZ, then a plunge at the tool's rate.
void retractAndEnter(Vec2 point, EntryContext& ctx);

// A helix about centre from entryZ down to cutZ in half turns of the context's slope, then one
// full turn at cutZ, ending at centre + (radius, 0). Radius 0, or nothing to descend, is
// retractAndEnter there.
void helixEntry(Vec2 centre, double radius, EntryContext& ctx);

// Feeds along the link from its first point (the tool's position), rising by lift towards the
// middle over min(max(4 lift, flatRadius), L / 2) at each end.
void feedLinkWithLift(const Polyline& link, EntryContext& ctx);

// Whether a feed link of this length takes at most 1.25 times a retract, rapids at 3000 mm/min.
bool preferFeedLink(double length, const EntryContext& ctx);

// Edge Form's move: a vertical move up to exactly clearanceZ is a rapid, any other vertical move
// a plunge, a move to another X or Y a feed.
void moveToward(Toolpath& toolpath, Vec3 target, double clearanceZ);

}  // namespace torlen
