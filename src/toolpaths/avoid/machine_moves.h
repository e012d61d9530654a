#pragma once

#include <span>
#include <vector>

#include "toolpaths/avoid/rapid_routing.h"

namespace torlen {

// Avoid areas applied to the moves made on the machine by hand: jogs stop at an area's edge,
// typed positions, Go to zero and Start are checked, and Frame job goes round the areas. Work
// coordinates, mm; the safe height is the one pass-over areas are crossed at.

// The job's areas grown for its largest tool, and a rapid-planning model of copies of them
// (its graph not built). planRapid on model plans Go to zero.
struct KeepOut {
  ObstacleSet aroundSet;  // without passOver
  ObstacleSet overSet;    // with passOver
  AvoidModel model;
};

// The closed Frame job path round the go-around areas (no repeated last point), with one flag
// per edge i -> i + 1 (the last closing to the first) that it crosses a pass-over area, the
// gaps bridged round areas, and whether no usable frame could be made.
struct FramePlan {
  std::vector<Vec2> path;
  std::vector<bool> overEdges;
  int detours = 0;
  bool covered = false;
  ObstacleSet aroundSet;
  ObstacleSet overSet;
};

KeepOut buildKeepOut(std::span<const AvoidArea> areas, double toolRadius);
bool keepOutIsEmpty(const KeepOut& keepOut);

// Inside a go-around area, or below the safe height inside a pass-over one; always true for a
// point with a coordinate that is not finite.
bool isPointKeptOut(const KeepOut& keepOut, Vec3 p, double safeHeight);

// The part of the straight move from -> to that may be made, 0 (none) to 1 (all): up to where it
// would enter a go-around area, or a pass-over area below the safe height. A tool inside an area
// may leave it but not go down; 0 for a from or to with a coordinate that is not finite.
double allowedMoveFraction(const KeepOut& keepOut, Vec3 from, Vec3 to, double safeHeight);

// The Frame job path of the job rectangle: its outline, cut where it would enter a go-around
// area and bridged round the area by the shortest way.
FramePlan planFrame(const Rect& job, std::span<const AvoidArea> areas, double toolRadius);
// The corners of the shortest way from the point to the frame's first point round the
// go-around areas; true with none for an empty path, false when no way exists.
bool routeToFrameStart(const FramePlan& plan, Vec2 from, std::vector<Vec2>& waypoints);
// The leg a -> b crosses a pass-over area.
bool frameEdgePassesOver(const FramePlan& plan, Vec2 a, Vec2 b);

}  // namespace torlen
