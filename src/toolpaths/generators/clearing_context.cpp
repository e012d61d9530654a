/*
 * Gathers the settings, limits and excluded areas that pocket clearing needs, and picks the tool
 * radius it works with.
 */
#include "toolpaths/generators/clearing_context.h"

#include "tools/tool.h"

namespace torlen {

ClearingContext clearingContextFor(const AdaptiveSettings& adaptive, const CutSetup& setup,
                                   const PolygonSet& excluded) {
  ClearingContext ctx;
  ctx.adaptive = adaptive;
  ctx.limitRect = setup.limitRect;
  ctx.excluded = excluded;
  ctx.restActive = setup.restActive;
  ctx.inMaterial = setup.inMaterial;
  return ctx;
}

double toolFlatRadius(const Tool* tool, double fallback) {
  if (!tool) return fallback;
  // These tools widen above the tip: a 6 mm V-bit with a 0.2 mm tip gives 0.1, not 3.
  if (tool->kind == tkVBit || tool->kind == tkTaperedBallNose || tool->kind == tkEngraving)
    return tool->tipDiameter / 2;
  return tool->diameter / 2;
}

}  // namespace torlen
