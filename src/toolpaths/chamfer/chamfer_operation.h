#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "geometry/path/path.h"
#include "toolpaths/chamfer/chamfer_params.h"
#include "toolpaths/generators/pass_depths.h"
#include "toolpaths/params/params.h"
#include "toolpaths/toolpath.h"

namespace torlen {

// The chamfer along the vectors, labelled "Chamfer": closed vectors as shapes with holes, open
// ones on one side; each shape or open vector gets all its passes before the next, nearest first
// from home. No moves without passes or vectors. Raises "Safe Z must lie above the material
// surface", planChamfer's errors and "Chamfer: Chamfer width asks for more than 20000000 moves".
ToolpathPtr generateChamfer(std::span<const Path> paths, const std::shared_ptr<Tool>& tool,
                            const ChamferParams& params, const CutSetup& cut,
                            const std::string& name);

// The greedy nearest-first order from start.
inline std::vector<int> nearestVisitOrder(std::span<const Vec2> points, Vec2 start) {
  return nearestOrder(points, start);
}

// The points passed walking the closed loop from its first point for the given length, the last
// exactly at that length; at most four times round.
std::vector<Vec2> loopOverlapPath(const Polyline& loop, double length);

}  // namespace torlen
