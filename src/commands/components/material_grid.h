#pragma once

// The relief lattice that the material of the active sheet asks for, checked before any relief
// is made or changed.

#include <cstdint>

#include "document/document.h"
#include "geometry/core/core.h"
#include "relief/relief.h"

namespace torlen {

struct MaterialGrid {
  double baseWidth = 0, baseHeight = 0;  // the base stock
  std::int64_t cells = 0;                // along the base stock's longer side
  double cell = 0;
  Vec2 origin;                         // the lower-left corner of the active sheet's stock
  std::int64_t columns = 0, rows = 0;  // of the active sheet's stock
};

// Raises syncRelief's errors.
MaterialGrid materialGrid(const Document& doc);
// Brings the relief onto the grid: its cell size, origin and cell counts; true when anything
// changed.
bool fitReliefToGrid(Relief& relief, const MaterialGrid& grid);

}  // namespace torlen
