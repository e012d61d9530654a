#pragma once

#include "toolpaths/cutorder/cut_order_options.h"
#include "toolpaths/toolpath.h"

namespace torlen {

// Rewrites the links between cuts (climb to safe height, travel, come down, plunge) in move
// order: with stayDown a cut that starts where the last one ended follows it at depth; with
// lowLifts a link travels only gap above the material left under it at that moment of the job;
// with rapidDown the descent before a plunge rapids to gap above the material. The cutting moves
// are unchanged, and the first link, before any cut, is never changed. Nothing changes without a
// tool or with a coordinate that is not finite. Reports progress every 4096 moves; raises
// OpStopped on a stop request with the moves unchanged.
void optimizeLinks(Toolpath& toolpath, const CutOrderOptions& options, double topZ);

}  // namespace torlen
