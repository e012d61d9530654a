#pragma once

#include <vector>

#include "geometry/path/path.h"
#include "geometry/polygon/polygon_offset.h"

namespace torlen {

// Offsets of a path flattened within tolerance, with arcs recognised again at
// half the tolerance. A closed path grows for a positive distance whichever
// way it runs, and its results run its way; an open one gives the pieces of
// offsetPolyline.
std::vector<Path> offsetPath(const Path& path, double distance, double tolerance, JoinKind kind);

}  // namespace torlen
