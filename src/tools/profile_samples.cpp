/*
 * Samples an undercutting tool's outline bands into outer and inner radii by height, and collects
 * a thread mill's tooth tips.
 */
#include "tools/profile_samples.h"

#include <algorithm>

#include "tools/tool_outline.h"
#include "tools/tool_profile.h"

namespace torlen {
ProfileSamples profileSamples(const Tool* tool) {
  ProfileSamples out;
  if (!tool || !toolUndercuts(*tool)) return out;
  const ToolOutline& outline = buildToolOutline(*tool);
  out.height = outline.height;
  out.outer.assign(kOutlineSamples, 0);
  out.inner.assign(kOutlineSamples, 0);
  for (int i = 0; i < kOutlineSamples; ++i) {
    // Dividing by one less than the count puts the last sample at the full height.
    double z = i * out.height / (kOutlineSamples - 1);
    for (const OutlineBand& band : outline.bands) {
      for (const OutlineInterval& interval : band.intervals) {
        // The tolerance keeps samples on an interval's edge.
        if (interval.low - 1e-6 <= z && z <= interval.high + 1e-6) {
          out.outer[i] = std::max(out.outer[i], band.rHigh);
        }
        // No upper test is needed: such an interval counts at every height above its low end.
        if (interval.high >= kOutlineIntoShank && interval.low <= z + 1e-6) {
          out.inner[i] = std::max(out.inner[i], band.rHigh);
        }
      }
    }
    out.maxDepth = std::max(out.maxDepth, out.outer[i] - out.inner[i]);
  }
  if (tool->kind == tkThreadMill) {
    out.toothRadius = tool->diameter / 2;
    ThreadForm form = threadForm(*tool);
    forEachThreadPoint(form, [&](Vec2 p) {
      if (p.x >= out.toothRadius - 1e-9) out.toothTips.push_back(p.y);
    });
  }
  return out;
}

}  // namespace torlen
