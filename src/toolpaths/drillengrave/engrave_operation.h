#pragma once

#include <memory>
#include <span>
#include <string>

#include "geometry/path/path.h"
#include "toolpaths/params/params.h"
#include "toolpaths/toolpath.h"

namespace torlen {

// The vectors of two or more vertices traced with the tool centre on the line at depth below the
// material, one plunge each at its first vertex, in their own direction, nearest first from home
// by their first points; arcs stay arc moves where emitPathAtZ keeps them. ValueError for a depth
// that is not finite and "Safe Z must lie above the material surface".
ToolpathPtr calcEngrave(std::span<const Path> paths, const std::shared_ptr<Tool>& tool,
                        double depth, const CutSetup& setup, const std::string& name);

}  // namespace torlen
