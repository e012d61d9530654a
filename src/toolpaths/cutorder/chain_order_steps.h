#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "geometry/core/core.h"
#include "geometry/path/path.h"
#include "toolpaths/toolpath.h"

namespace torlen {

// One chain of moves: down from safe height, cutting, back up.
struct CutChain {
  std::int64_t first = 0;  // index of the first move
  std::int64_t last = 0;   // index of the move that climbs back to safe height
  Vec2 entry;              // XY before first
  double entryZ = 0;
  Vec2 exit;  // XY of move last
  Rect bounds;
  Polyline outline;  // the cutting path flattened at 0.05 mm
};

// Parts as a union-find array over chain numbers: the root of a part is its lowest chain.
std::int64_t findPart(std::span<const std::int64_t> parent, std::int64_t chain);
void joinParts(std::span<std::int64_t> parent, std::int64_t a, std::int64_t b);

// XY distance from start to the entry of the first chain in the order, plus from each chain's
// exit to the next one's entry.
double chainTravel(std::span<const CutChain> chains, std::span<const std::int64_t> order,
                   Vec2 start);

// The chains of the moves and the index of the first move after the last chain; none when the
// toolpath is not made of clean chains.
struct ChainSplit {
  std::vector<CutChain> chains;
  std::int64_t tail = 0;
  bool clean = false;
};
ChainSplit splitCutChains(const Toolpath& toolpath);

// "a before b" records of the grouping and nesting steps, and the parts they join.
struct ChainOrderRules {
  std::vector<std::pair<std::int64_t, std::int64_t>> before;
  std::vector<std::int64_t> parent;
};
// Chains whose cuts come within the tool's reach of each other (the earlier before the later).
void groupTouchingChains(std::span<const CutChain> chains, double toolRadius,
                         ChainOrderRules& rules);
// Chains whose outline holds another's first point within strictly larger bounds (the lower
// number before the higher).
void groupNestedChains(std::span<const CutChain> chains, ChainOrderRules& rules);
// The order: from home, the nearest ready chain of the current part, else the nearest ready
// chain (squared XY distance between exit and entry; the lower number wins a tie).
std::vector<std::int64_t> placeChains(std::span<const CutChain> chains,
                                      const ChainOrderRules& rules, Vec2 home);

}  // namespace torlen
