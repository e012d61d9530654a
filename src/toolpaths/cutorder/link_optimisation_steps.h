#pragma once

#include <functional>
#include <span>
#include <vector>

#include "geometry/core/core.h"
#include "geometry/path/path.h"
#include "geometry/raster/raster.h"
#include "toolpaths/toolpath.h"
#include "tools/tool.h"

namespace torlen {

// A coarse height map of the stock, lowered as the toolpath's cuts are replayed, and how far
// each grid point lies inside the area the toolpath cuts.
struct LinkEnvironment {
  FloatGrid heights;      // material height per grid point, from topZ down
  FloatGrid clearance;    // 0 where never cut, else the distance to the nearest point never cut
  double toolRadius = 0;  // max(tool radius, 0.05)
  double topZ = 0;
  // Height of the cutting surface at min(1.5 cell, radius) from the axis; may be infinite.
  double tipLift = 0;
  ToolPtr tool;
};

// The toolpath needs a tool and coordinates within kFarthestCoordinate.
LinkEnvironment buildLinkEnvironment(const Toolpath& toolpath, double topZ, double gap);
// Lowers the heights along one cutting segment to its height plus tipLift.
void lowerHeights(LinkEnvironment& environment, Vec3 start, Vec3 end);
// The tip height at which the tool, lowered at the point, first touches the heights; topZ when
// no grid point lies within reach.
double dropHeight(const LinkEnvironment& environment, Vec2 point);
// Every segment of the path stays inside the region (non-zero rule) without crossing its edges.
bool pathInsideRegion(std::span<const Polyline> region, std::span<const Vec2> path);
// The test holds at the first point and at steps of at most spacing along every segment.
bool walkPath(std::span<const Vec2> path, double spacing, const std::function<bool(Vec2)>& test);

}  // namespace torlen
