#pragma once

#include "geometry/path/path.h"
#include "toolpaths/toolpath.h"

namespace torlen {

// Appends the moves of the path at height z, all at the tool's rate: lines as feeds, arcs up to
// 270 degrees and radius 5000 as arc moves, longer or larger arcs and Beziers as feeds along
// chords within tolerance. Nothing for the first vertex: the tool already stands there.
void emitPathAtZ(Toolpath& toolpath, const Path& path, double z, double tolerance);

// The closed polyline started at fraction t of segment (from point segment to the next); a
// start within 1e-6 of either end starts at that point.
Polyline rotateLoopAt(const Polyline& loop, int segment, double t);

// The offset loop started next to the first point of the source it was offset from: at a real
// corner of the source, the loop point that lies most nearly along the corner's bisector among
// the nearest ones (the middle of an outside corner's arc).
Polyline alignLoopStart(const Polyline& loop, const Polyline& source, double tolerance);

}  // namespace torlen
