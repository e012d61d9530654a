#pragma once

#include "geometry/path/path.h"
#include "toolpaths/adaptive/adaptive_run.h"
#include "toolpaths/generators/generators.h"
#include "toolpaths/params/params.h"
#include "toolpaths/toolpath.h"

namespace torlen {

// Clears the tool-centre region at cutZ with the adaptive engine: helix entries, links that stay
// down when that is quicker than lifting, the clearing passes, then the wall passes with ramped
// entries. The depth levels of one pocket share one engine run through the thread's cache
// (not with an in-material test). Raises OpStopped on a stop request.
void clearPocketAdaptive(Toolpath& toolpath, const PolygonSet& region, double stepover,
                         CutDirection direction, double cutZ, double safeZ, double tol,
                         double rampStartZ, const ClearingContext& ctx);

// The engine's result for the region, options and start, from the thread's cache of its last
// two distinct runs when useCache is set (options without a material filter only).
AdaptiveResult adaptiveClearCached(const PolygonSet& region, const AdaptiveOptions& options,
                                   Vec2 start, bool useCache);

}  // namespace torlen
