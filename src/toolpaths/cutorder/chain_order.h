#pragma once

#include "toolpaths/toolpath.h"

namespace torlen {

// Regroups a toolpath made of clean chains (each going down from safe height, cutting and
// coming back up) so that each part is finished before the next, never changing the order of
// chains that touch within the tool's reach or lie inside one another. Leaves the moves as they
// are when the toolpath is not made of clean chains, has fewer than 3 of them, has a coordinate
// that is not finite or is absurdly far, or when the new order travels no shorter. Reports progress
// 0.5 after the grouping; raises OpStopped on a stop request with the moves unchanged.
void reorderCutChains(Toolpath& toolpath);

}  // namespace torlen
