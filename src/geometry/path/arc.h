#pragma once

#include "geometry/path/path_types.h"

namespace torlen {

// tan(sweep / 4): the bulge of an arc with that sweep.
double bulgeFromSweep(double sweep);

// endAngle - startAngle, plus 2 pi when ccw and it is 0 or less, minus 2 pi
// when not ccw and it is 0 or more: equal angles give a full turn.
double sweepBetween(double startAngle, double endAngle, bool ccw);

// The bulge of the arc from start to end around centre, turning anticlockwise
// when ccw. Start equal to end gives a full turn.
double bulgeFromCenter(Vec2 start, Vec2 end, Vec2 centre, bool ccw);

// The arc of the bulge segment from a to b. A chord or bulge below 1e-12
// gives a degenerate arc centred on the chord's midpoint with zero sweep.
ArcInfo arcFromBulge(Vec2 a, Vec2 b, double bulge);

}  // namespace torlen
