#pragma once

#include "geometry/path/path.h"
#include "toolpaths/generators/generators.h"
#include "toolpaths/params/params.h"
#include "toolpaths/toolpath.h"

namespace torlen {

// Clears the tool-centre region (non-zero rule) at cutZ: Offset rings from the inside out with a
// centre clean-up, or Raster rows back and forth, the profile ring first, last or not at all.
// Each pass is entered staying down, lowering inside the region or from the safe height, with
// the ramp. Adaptive hands the level to the adaptive engine with the context. Raises ValueError
// for a stepover that is not a number above kMinStepover and for more levels, rows or passes
// than the clearing allows; OpStopped on a stop request.
void clearPocket(Toolpath& toolpath, const PolygonSet& region, ClearStrategy strategy,
                 double stepover, double rasterAngle, CutDirection direction,
                 ProfilePassOrder profileOrder, double cutZ, double safeZ, double tol,
                 const RampSettings& ramp, double rampStartZ, const ClearingContext& ctx);

}  // namespace torlen
