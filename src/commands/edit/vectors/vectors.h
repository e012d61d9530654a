#pragma once

// The vector commands of the drawing panel and the typed transforms of the selection.

#include <cstdint>

#include "geometry/core/core.h"

namespace torlen {

struct AppState;

// A point of the box by anchor: 1 bottom left, 2 bottom centre, 3 bottom right, 4 middle left,
// 5 middle right, 6 top left, 7 top centre, 8 top right (bottom is the smaller y); 0 and every
// other value the centre.
Vec2 anchorPoint(const Rect& box, std::int64_t anchor);

// The Fillet form's corner kind and size at every corner of the selected path objects, as one
// undo step "Fillet corners"; the corners done grow by the count, which the status line gives
// ("8 corners done"). Refused in the status line, changing nothing: "Select the vectors to round
// off first", "The selected vectors have no corners to do".
void filletSelectedCorners(AppState& app);

}  // namespace torlen
