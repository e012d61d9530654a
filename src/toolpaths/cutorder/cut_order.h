#pragma once

#include "toolpaths/cutorder/cut_order_options.h"
#include "toolpaths/toolpath.h"

namespace torlen {

// The pass the calculation runs on every finished toolpath: fewer moves between cuts and fewer
// lines of G-code, the same cuts. Part by part order (kept only when, after the link pass, it is
// not slower than the operation's own), link heights, merged straight runs and fitted arcs, each
// under its switch; a laser toolpath only has its straight runs merged. Empties linkRegion and
// refreshes seconds. Leaves the toolpath untouched without a tool, with fewer than 2 moves, with
// every switch off, or with a coordinate that is not finite. Progress in fractions of the
// caller's range; OpStopped on a stop request, the moves as the last completed step left them.
void optimizeCutOrder(Toolpath& toolpath, const CutOrderOptions& options, double topZ);

// The machining time at 3000 mm/min (stored in seconds) plus 1 for every retract: a rapid that
// ends at or above safeZ - 1e-6 from below it.
double cutOrderCost(Toolpath& toolpath);

}  // namespace torlen
