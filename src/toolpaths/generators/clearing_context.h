#pragma once

#include "geometry/path/path.h"
#include "toolpaths/params/params.h"

namespace torlen {

// What a generator hands to pocket clearing besides the region.
struct ClearingContext {
  AdaptiveSettings adaptive;
  Rect limitRect{0, 0, 0, 0};
  PolygonSet excluded;  // areas already cut, which the clearing leaves out
  bool restActive = false;
  InMaterialTest inMaterial;  // shares the setup's grid
};

ClearingContext clearingContextFor(const AdaptiveSettings& adaptive, const CutSetup& setup,
                                   const PolygonSet& excluded);

// The radius clearing works with: half the tip of a V-bit, tapered ball nose or engraving tool,
// half the diameter of any other; fallback without a tool.
double toolFlatRadius(const Tool* tool, double fallback);

}  // namespace torlen
