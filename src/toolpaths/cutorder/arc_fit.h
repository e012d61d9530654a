#pragma once

#include "toolpaths/toolpath.h"

namespace torlen {

// Runs of at least 3 level mkFeed moves of one feed and power without dwell, rewritten as lines
// and arcs within 0.011 mm (arcs of radius up to 5000 as mkArcCW / mkArcCCW pieces of at most a
// half turn; flatter arcs as chords).
void fitArcMoves(Toolpath& toolpath);

}  // namespace torlen
