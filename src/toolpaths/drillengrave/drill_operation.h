#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "geometry/path/path.h"
#include "toolpaths/params/params.h"
#include "toolpaths/toolpath.h"

namespace torlen {

// At most this many pecks in one hole.
inline constexpr double kMaxPecks = 10000;

// Where each vector is drilled: the centre of a closed vector's exact bounds, the first point of
// an open one; vectors without vertices give none.
std::vector<Vec2> drillHoles(std::span<const Path> paths);

// One hole per vector, nearest first from home: pecks of peckDepth from the top of the hole
// (startDepth below the material) down to cutDepth, the tool lifting retractGap above the top
// between them (below 0 or NaN: 0) and rapiding back to min(retractGap, 0.5) above the bottom
// reached; the dwell on the last plunge; a rapid up to safe Z after each hole. The toolpath keeps
// its vertical links and hole order through the cut-order pass. ValueError for a start or cut
// depth that is not finite, for more than kMaxPecks pecks in a hole ("Peck depth: ..."), and
// "Safe Z must lie above the material surface".
ToolpathPtr calcDrill(std::span<const Path> paths, const std::shared_ptr<Tool>& tool,
                      const DrillParams& params, const CutSetup& setup, const std::string& name);

}  // namespace torlen
