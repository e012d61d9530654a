#pragma once

// The depths of an inlay's halves and of a V-carve's deepest cut, as the forms show them and the
// Inlay operation cuts them. Lengths in mm below the material top.

#include "toolpaths/params/params.h"

namespace torlen {

struct Tool;

// A V-Bit or Engraving tool whose half angle lies strictly between 1e-6 and pi/2 - 1e-6; false
// for no tool.
bool isConeTool(const Tool* tool);
// Where the walls of pocket and plug meet: depth - bottomGap, less sideGap / tan(half angle) for
// a cone tool; 0 when that is not above 0 (NaN included).
double inlayContactDepth(const Tool* tool, const InlayParams& inlay);
// How deep the plug is cut: the contact depth plus surfaceGap + sideGap / tan(half angle) for a
// cone tool, else plus stepHeight.
double inlayMaleDepth(const Tool* tool, const InlayParams& inlay);
// Depth below the tip at which a cone reaches the tool's full diameter; +infinity when the
// tangent is 1e-9 or less or the radius is not above half the tip.
double coneDepthAtFullWidth(const Tool& tool);

// The deepest cut of a V-Carve and whether the flat depth sets it.
struct VCarveDepth {
  double depth = 0;
  bool flat = false;
};
// startDepth + flatDepth when a flat depth above 0 is asked for and the cone reaches it, else
// startDepth + the cone's full-width depth (+infinity for a cone that never ends).
VCarveDepth vCarveDepthLimit(const Tool& tool, const VCarveParams& params);

}  // namespace torlen
