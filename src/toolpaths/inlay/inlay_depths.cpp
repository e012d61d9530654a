/*
 * Turns tool shape and inlay gaps into cutting depths. The male depth builds on the contact depth,
 * so a change to the contact rule moves the plug as well.
 */
#include "toolpaths/inlay/inlay_depths.h"

#include <cmath>
#include <numbers>

#include "base/constants.h"
#include "tools/tool.h"
#include "tools/tool_shape.h"

namespace torlen {

bool isConeTool(const Tool* tool) {
  if (!tool || (tool->kind != tkVBit && tool->kind != tkEngraving)) return false;
  const double half = halfAngle(*tool);
  // These bounds keep the tangent above zero and finite for the divisions by it below.
  return half > 1e-6 && half < std::numbers::pi / 2 - 1e-6;
}

double inlayContactDepth(const Tool* tool, const InlayParams& inlay) {
  double depth = inlay.depth - inlay.bottomGap;
  // A side gap lowers the wall contact by gap / tan: depth 5, bottomGap 0.5, sideGap 0.1 at 45
  // degrees gives 4.4.
  if (isConeTool(tool)) depth -= inlay.sideGap / std::tan(halfAngle(*tool));
  return depth > 0 ? depth : 0;  // NaN compares false
}

double inlayMaleDepth(const Tool* tool, const InlayParams& inlay) {
  const double contact = inlayContactDepth(tool, inlay);
  if (isConeTool(tool))
    return contact + inlay.surfaceGap + inlay.sideGap / std::tan(halfAngle(*tool));
  return contact + inlay.stepHeight;
}

double coneDepthAtFullWidth(const Tool& tool) {
  const double t = std::tan(halfAngle(tool));
  const double r = toolRadius(tool), tip = tool.tipDiameter / 2;
  // The negated tests also catch NaN, which would pass a plain <= check.
  if (!(t > 1e-9) || !(r > tip)) return kInf;
  return (r - tip) / t;
}

VCarveDepth vCarveDepthLimit(const Tool& tool, const VCarveParams& params) {
  const double r = toolRadius(tool), tip = tool.tipDiameter / 2, half = halfAngle(tool);
  double d = kInf;
  if (r > tip && half > 1e-6) {
    const double q = (r - tip) / std::tan(half);
    if (q > 0) d = q;
  }
  // An infinite d passes this test, so a flat depth still bounds the cut.
  if (params.useFlatDepth && params.flatDepth > 0 && d >= params.flatDepth)
    return {params.startDepth + params.flatDepth, true};
  return {params.startDepth + d, false};
}

}  // namespace torlen
