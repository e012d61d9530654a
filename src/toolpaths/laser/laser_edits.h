#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "geometry/path/path.h"
#include "toolpaths/laser/laser_chains.h"
#include "toolpaths/laser/laser_params.h"

namespace torlen {

// The edits Laser Cut makes to its chains before ordering them. Each only splits segments and
// marks them (off, or a tab's power); none changes a chain's shape.

// Switches off the straight stretches of each chain that run within dist of a line of an
// earlier chain for longer than dist. Arcs are never examined nor stored.
void removeOverlaps(std::vector<LaserChain>& chains, double dist);

// The points of the hand-placed tabs: each on the first closed path of more than 2 vertices
// whose id matches, at the fractional part of t along its outline flattened at 0.05 mm.
std::vector<Vec2> manualTabPoints(std::span<const Path> paths, std::span<const std::int64_t> ids,
                                  std::span<const TabPosition> positions);

// Tabs on the closed chains: at the manual points (each on the nearest closed chain within
// radius) or spread evenly; across a tab the beam is off, or at tabPower clamped to 0..100.
void applyTabs(std::vector<LaserChain>& chains, const LaserCutParams& params,
               std::span<const Vec2> manualPoints, double radius);

// Every chain burnt in dashes of cut with gaps of skip, starting with a dash; a chain needing
// more than a million periods stays solid.
void perforateChains(std::vector<LaserChain>& chains, double cut, double skip);

}  // namespace torlen
