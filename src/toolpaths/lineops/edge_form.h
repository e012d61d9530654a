#pragma once

#include <memory>
#include <span>
#include <string>

#include "geometry/path/path.h"
#include "toolpaths/params/params.h"
#include "toolpaths/toolpath.h"

namespace torlen {

// Edge Form's move from the toolpath's last point: to the same X and Y a rapid when it rises to
// exactly safeZ, else a plunge up or down; to another X or Y a feed (moveToward).
void edgeMoveTo(Toolpath& toolpath, Vec3 point, double safeZ);

// A form tool at one tip height, top - depth, along the vectors: closed ones (more than 2
// vertices, merged even-odd) outside, inside or on the line, open ones (2 or more) on their
// right, left or on the line, in passes k = 1 .. passes with the tool axis at radius - k reach /
// passes + allowance from the vector (reach held to 0 .. radius); each pass finished, nearest
// first from where the tool stands, before the next. The tool enters from a lead outside the cut
// (a lead point beside a closed loop's start, before and after an open one), or plunges at the
// start and comes back along the vector (or lifts out at the far end with exitHole). With chip
// clearing it backs out along the way in to the entry every clearEvery of cutting (the plunge
// counting below the top only), comes back and runs on. Lead points of open loops within a
// tool radius of the stock count in liftsInMaterial; keepReversals is set. ValueError for a depth
// that is not finite, "Safe Z must lie above the material surface", "Passes: more than 10000
// passes", and "Edge Form: Clear chips every asks for more than 20000000 moves" (or Passes) past
// kMaxOperationMoves.
ToolpathPtr calcEdgeForm(std::span<const Path> paths, const std::shared_ptr<Tool>& tool,
                         const EdgeFormParams& params, const CutSetup& setup,
                         const std::string& name);

}  // namespace torlen
