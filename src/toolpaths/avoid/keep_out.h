#pragma once

#include <cstdint>
#include <span>

#include "toolpaths/avoid/rapid_routing.h"
#include "toolpaths/toolpath.h"

namespace torlen {

struct AvoidResult {
  double leftOut = 0;        // length of cut left out, mm
  std::int64_t blocked = 0;  // rapids that found no way round
};

// Keeps the toolpath's cuts out of the areas grown for its tool (both kinds) and routes its
// rapids round the go-around areas and over the pass-over ones; refreshes the time. Without
// areas, or when the areas reach nothing, the moves stay as they were.
AvoidResult applyAvoidAreas(Toolpath& toolpath, std::span<const AvoidArea> areas);

// Leaves out the parts of cuts inside the set: the tool rises straight up to safe Z at the last
// kept point and plunges back at the cut's feed where the cut carries on; arcs through the set
// become chords. The moves change only when something was left out; returns its length.
double keepCutsOutOfAreas(Toolpath& toolpath, const ObstacleSet& cutSet);

// Each rapid that meets a go-around area goes round it at the travel height, and each that
// crosses a pass-over area below safe Z crosses at safe Z. Returns the rapids that found no way
// round; they cross straight at the travel height.
std::int64_t rerouteToolpathRapids(Toolpath& toolpath, AvoidGraph& graph, const ObstacleSet& over);

}  // namespace torlen
