#pragma once

// Taking a loose piece of the simulated stock away.

#include <cstdint>

#include "geometry/core/core.h"

namespace torlen {

struct StockSimObject;

// The piece of material nearest work point p within radiusCells cells along each axis (cells
// joined side by side or corner to corner): 0 no material near p, 1 the last piece (kept),
// 2 the piece was cut down to the material's underside.
int removeOffcut(StockSimObject& sim, Vec2 p, std::int64_t radiusCells);

}  // namespace torlen
