#pragma once

#include <cstddef>

#include "relief/relief.h"
#include "tools/tool.h"

namespace torlen {

// The memory the row maxima of the tool-tip surface may keep at once; past it each output row
// computes its own.
inline constexpr std::size_t kToolTipRingBytes = std::size_t{256} << 20;

// For every cell, allowance + the lowest height the tool's tip can reach there without cutting
// into the surface: the maximum over the surface cells under the footprint (inside the grid) of
// their height minus the tool's height above its tip at their distance. Same size, origin and
// cell as the surface. Reports progress from progressStart to progressEnd every 16 rows when
// they differ, raising OpStopped on a stop request. ValueError "tool-tip surface: tool radius is
// invalid (<r>)" or "tool-tip surface: cell size is invalid (<c>)" when either is not finite and
// above 0.
HeightGridRef toolTipSurface(const HeightGrid& surface, const Tool& tool, double allowance,
                             double progressStart, double progressEnd);

}  // namespace torlen
