#pragma once

#include <vector>

#include "toolpaths/laser/laser_chains.h"
#include "toolpaths/laser/laser_params.h"

namespace torlen {

// The cut order of the chains from the start point, each once: with innerFirst a closed chain
// only after every chain inside it; with shortestTravel the nearest eligible chain next (else
// the first); open chains reversed when allowReverse and their end is nearer; closed chains
// rotated to their nearest start (any segment, or a corner with startAtCorner) when bestStart or
// startAtCorner asks for it.
std::vector<LaserChain> orderChains(const std::vector<LaserChain>& chains,
                                    const LaserCutParams& params, Vec2 start);

}  // namespace torlen
