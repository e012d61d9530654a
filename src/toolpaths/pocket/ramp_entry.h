#pragma once

#include "geometry/path/path.h"
#include "toolpaths/params/params.h"
#include "toolpaths/toolpath.h"

namespace torlen {

// Goes down from fromZ to toZ at the start of the pass, the tool standing above its first
// point: a plunge without a ramp (kind None, distance 0, nothing to descend); along the ring's
// edges over the ramp distance for Linear on a closed pass, returning the vertex where the ramp
// ended; a zigzag over the first ramp distance of the pass otherwise. Returns 0 but for a linear
// ring ramp.
int rampInto(Toolpath& toolpath, const Polyline& points, bool closed, double fromZ, double toZ,
             const RampSettings& ramp, double feed);

}  // namespace torlen
