#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "geometry/core/core.h"
#include "toolpaths/toolpath.h"

namespace torlen {

// A model tab as the calculation hands it over: the tab's rectangle (closed), the z that
// cutting moves must not go below inside it, and the strip just beyond its end (closed; ignored
// below 3 points).
struct TabRegion {
  std::vector<Vec2> outline;
  double top = 0;
  std::vector<Vec2> endStrip;
};

// Lifts every stretch of the toolpath that would pass under a tab, grown by the tool radius plus
// 0.02 mm, to the tab's top: straight up where it enters, across at the top, straight down where
// it leaves. Arcs that dip under a tab become chords first. Sets tabsCutPast to the number of
// tabs past whose end strip it cuts below their top, and returns the number of stretches
// lifted; the moves are replaced, and the time stored anew, only when that is above 0. A tab
// whose top is not a number is left out. The geometry's errors pass on, the moves unchanged.
std::int64_t applyModelTabs(Toolpath& toolpath, std::span<const TabRegion> tabs);

}  // namespace torlen
