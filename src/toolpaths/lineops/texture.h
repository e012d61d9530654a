#pragma once

#include <memory>
#include <span>
#include <string>

#include "geometry/path/path.h"
#include "toolpaths/params/params.h"
#include "toolpaths/toolpath.h"

namespace torlen {

// Rows of short random scoops over the closed vectors (with useSelection; otherwise, or when
// there are none, over the rectangle), inset by boundaryOffset, at angle degrees, alternating in
// direction: each scoop dips from 0.3 above the surface (startDepth below the top) to its depth at
// its middle and back, with lengths, depths and the spacing of rows and scoops drawn at random
// within the settings. The region is kept in linkRegion. The generator is std::mt19937_64 seeded
// with max(seed, 1), each draw its top 53 bits scaled into the range, in the order: per part of a
// row the start offset, per scoop its length, depth and advance, per row the next row's spacing;
// so a seed gives one pattern with every standard library. Progress once per row; OpStopped on a
// stop request, and "Texture: Max overlap asks for more than 20000000 moves" past
// kMaxOperationMoves (counted as it goes). "Safe Z must lie above the material surface".
ToolpathPtr calcTexture(std::span<const Path> paths, const std::shared_ptr<Tool>& tool,
                        const TextureParams& params, const Rect& rect, const CutSetup& setup,
                        const std::string& name);

}  // namespace torlen
