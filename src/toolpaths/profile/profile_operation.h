#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "geometry/path/path.h"
#include "toolpaths/params/params.h"
#include "toolpaths/toolpath.h"

namespace torlen {

// The Profile toolpath of the vectors: closed ones outside, inside or on the line, open ones on
// their right, left or on the line; each cut to full depth in passes, nearest first from home
// (holes and inner parts before the outlines round them with partsFirst), with the ramps, leads,
// tabs and finishing pass the parameters ask for. sourceIds[i] is the object id of paths[i] (0
// past its end). ValueError "Safe Z must lie above the material surface" when safeZ is not above
// topZ, and the pass planner's errors.
ToolpathPtr profileToolpath(std::span<const Path> paths, const std::shared_ptr<Tool>& tool,
                            const ProfileParams& params, const CutSetup& setup,
                            const std::string& name, std::span<const std::int64_t> sourceIds);

}  // namespace torlen
