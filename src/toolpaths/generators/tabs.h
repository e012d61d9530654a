#pragma once

#include <cstdint>
#include <vector>

#include "geometry/path/path.h"
#include "toolpaths/params/params.h"

namespace torlen {

// At most this many tabs on one loop: ValueError "Tabs: more than 10000 tabs" beyond it.
inline constexpr std::int64_t kMaxTabsPerLoop = 10000;

// One pass around a loop with tabs.
struct TabPass {
  double passZ = 0;
  std::vector<double> starts;  // distance of each tab's start along the loop
  double loopLength = 0;
  double half = 0;       // half the tab length
  double halfWidth = 0;  // half the width at this pass height
  TabSettings tabs;
  double tabTop = 0;
  double plateau = 0;  // half the width of the flat top
};

struct TabbedPass {
  Polyline points;
  std::vector<double> heights;
};

// The points and heights of one pass around the loop with its tabs: automatic ones evenly
// spaced, half a spacing from the start; hand-placed ones at their perimeter fractions,
// measured from startFraction (backwards when the loop runs against its vector). Square tabs
// rise with vertical steps; ramped ones slope over half the length on each side of a plateau of
// twice the plateau value. The points unchanged at passZ when the tabs do not apply.
TabbedPass applyTabs(const Polyline& points, bool closed, double passZ, double tabTop,
                     const TabSettings& tabs, const std::vector<double>& handPositions,
                     bool againstSource, double startFraction, double plateau);

// The height of the tool at a distance along the loop.
double tabZAt(double distance, const TabPass& pass);

}  // namespace torlen
