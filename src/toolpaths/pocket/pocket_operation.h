#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "geometry/path/path.h"
#include "toolpaths/params/params.h"
#include "toolpaths/toolpath.h"

namespace torlen {

// The Pocket clearing of the closed vectors (nested ones are islands), level by level from the
// start to the cut depth: [main], or [clearance, main] when a larger clearance tool fits
// somewhere, the clearance toolpath named name + " [Clear]" and cut first, the main tool then
// clearing only what the larger tool left. Without usable closed vectors one toolpath without
// moves. Passes on the clearing's ValueError (a stepover of 0, too many levels) and OpStopped.
std::vector<ToolpathPtr> pocketToolpaths(std::span<const Path> paths,
                                         const std::shared_ptr<Tool>& tool,
                                         const PocketParams& params, const CutSetup& setup,
                                         const std::string& name);

// pocketToolpaths, and with a finishing pass the levels kept off the walls by its allowance and
// one ring per wall and island at the cut depth appended to the main toolpath.
std::vector<ToolpathPtr> calcPocket(std::span<const Path> paths, const std::shared_ptr<Tool>& tool,
                                    const PocketParams& params, const CutSetup& setup,
                                    const std::string& name);

}  // namespace torlen
