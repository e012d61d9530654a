#pragma once

#include <memory>

#include "geometry/core/core.h"
#include "relief/relief.h"
#include "toolpaths/toolpath.h"

namespace torlen {

// The stock that a job's earlier toolpaths leave standing: the material rectangle in work
// coordinates, the material top and, where the cutting simulation provides one, the heights of
// what remains (none: a flat block at top). Copies share the grid, which nothing changes.
struct StockSurface {
  double minX = 0, minY = 0, maxX = 0, maxY = 0;
  double top = 0;
  std::shared_ptr<const HeightGrid> grid;
};

inline StockSurface copyStockSurface(const StockSurface& surface) { return surface; }
inline void destroyStockSurface(StockSurface& surface) { surface = {}; }

// -infinity outside the rectangle, top without a grid, else the smaller of top and the grid's
// bilinear height (NaN counting as top).
double surfaceHeight(const StockSurface& surface, Vec2 p);

// Keeps only the cutting moves that cut standing stock, left by earlier toolpaths or by the
// moves kept before them, and joins what is kept through the safe height; with nothing left to
// cut below the top the moves are emptied and restEmptied set. True when the moves changed; the
// time is then stored anew. A laser toolpath, or one without a tool or moves, is left alone.
// ValueError "Rest machining: toolpath "<name>" has a coordinate that is not a usable number"
// for a move or home that is not finite or beyond 1e100 mm; OpStopped on a stop request, the
// toolpath then unchanged.
bool restMachineToolpath(Toolpath& toolpath, const StockSurface& surface, double tolerance);

}  // namespace torlen
