#pragma once

#include <memory>
#include <span>
#include <string>

#include "geometry/path/path.h"
#include "toolpaths/params/params.h"
#include "toolpaths/toolpath.h"

namespace torlen {

// V-bit bevels rising from the closed vectors (merged even-odd, so inner vectors are holes) to a
// ridge where the shape is narrow and a flat top where it is wide: at each pass depth z the rings
// of the region offset inwards by (depth - z) tan(half angle) + tip / 2, cut at top - z nearest
// first from where the tool stands, each started near it, run anticlockwise round outlines for
// Conventional and the other way for Climb. ValueError for a start or prism depth that is not
// finite, "Prism Carve needs a V-bit: the tool's included angle must lie between 0 and 180
// degrees", "Safe Z must lie above the material surface", the pass planner's errors, and "Prism
// Carve: Pass depth asks for more than 20000000 moves" past kMaxOperationMoves.
ToolpathPtr calcPrismCarve(std::span<const Path> paths, const std::shared_ptr<Tool>& tool,
                           const PrismParams& params, const CutSetup& setup,
                           const std::string& name);

}  // namespace torlen
