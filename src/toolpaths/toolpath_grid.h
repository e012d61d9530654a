#pragma once

#include <cstdint>

#include "toolpaths/toolpath.h"

namespace torlen {

// Sizing the grids that the cut-order passes lay over a toolpath, and converting points to
// their cells safely.

// The most points such a grid holds.
inline constexpr double kMaxGridPoints = 4000000;

// Beyond this distance from the origin (mm) a coordinate is not taken for a real position, so
// that extents, products of extents and cell counts stay finite.
inline constexpr double kFarthestCoordinate = 1e100;

// Home and every move's end point and arc centre are finite and within kFarthestCoordinate.
bool toolpathCoordinatesUsable(const Toolpath& toolpath);

// cell times 1.5 as often as (width / cell)(height / cell) exceeds kMaxGridPoints; also while
// the grid of ceil(width / cell) + 1 by ceil(height / cell) + 1 points would exceed twice that,
// which only a long thin extent reaches. The extent must be finite.
double coarsenedCell(double cell, double width, double height);

// floor((coordinate - origin) / cell) and ceil(...), held to [0, count - 1]; compared in
// floating point first, so a far point lands on an edge and NaN on 0.
std::int64_t cellFloor(double coordinate, double origin, double cell, std::int64_t count);
std::int64_t cellCeil(double coordinate, double origin, double cell, std::int64_t count);
// The cell of the nearest grid point, or -1 when it lies outside the grid or is NaN.
std::int64_t nearestCell(double coordinate, double origin, double cell, std::int64_t count);

}  // namespace torlen
