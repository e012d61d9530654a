#pragma once

// The steps of the model-tab pass that tests call.

#include <cstdint>
#include <span>
#include <vector>

#include "toolpaths/modeltabs/model_tabs.h"
#include "toolpaths/modeltabs/tab_placement.h"

namespace torlen {

// A tab outline or end strip grown for the tool: a closed polygon, the tab's top as its level,
// the index of its tab, and its bounds.
struct GrownTabRegion {
  Polyline polygon;
  double level = 0;
  std::int64_t tab = 0;
  Rect box;
};

// A stretch t0..t1 of a segment's parameter range and the highest tab level over it;
// -infinity where no tab is.
struct TabInterval {
  double t0 = 0, t1 = 1;
  double level = 0;
};

// The regions grown from the tabs' outlines (endStrips false) or end strips, by d with round
// corners; tabs whose top is not a number are left out.
std::vector<GrownTabRegion> growTabRegions(std::span<const TabRegion> tabs, double d,
                                           bool endStrips);
// The bounds of all the regions' points.
Rect tabRegionsBounds(std::span<const GrownTabRegion> regions);

// The segment a-b cut at every crossing with a region's edge into stretches of one level, in
// order, covering 0..1; box is the regions' bounds.
std::vector<TabInterval> splitByTabRegions(std::span<const GrownTabRegion> regions, const Rect& box,
                                           Vec2 a, Vec2 b);
// The highest level among the regions holding the point (non-zero rule); -infinity for none.
double tabLevelAt(std::span<const GrownTabRegion> regions, Vec2 p);
// The last move; the list must hold one.
inline const Move& lastMove(std::span<const Move> moves) { return moves.back(); }

}  // namespace torlen
