#pragma once

#include "geometry/path/path.h"
#include "toolpaths/generators/generators.h"
#include "toolpaths/params/params.h"
#include "toolpaths/toolpath.h"

namespace torlen {

// Clears the tool-centre region (non-zero rule) at cutZ: Offset rings from the inside out with a
// centre clean-up, or Raster rows back and forth, the profile ring first, last or not at all.
// Each pass is entered staying down, lowering inside the region or from the safe height, with
// the ramp. Raises ValueError for a stepover that is not a number above kMinStepover, for more
// levels or rows than the clearing allows, and for the Adaptive strategy, which this build does
// not clear; OpStopped on a stop request.
void clearPocket(Toolpath& toolpath, const PolygonSet& region, ClearStrategy strategy,
                 double stepover, double rasterAngle, CutDirection direction,
                 ProfilePassOrder profileOrder, double cutZ, double safeZ, double tol,
                 const RampSettings& ramp, double rampStartZ, const ClearingContext& ctx);

}  // namespace torlen
