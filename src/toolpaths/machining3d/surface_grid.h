#pragma once

#include <cstdint>
#include <span>

#include "geometry/path/path.h"
#include "relief/relief.h"
#include "tools/tool.h"

namespace torlen {

// The surface of a 3D job in machine Z, with the material's top and bottom and the Z of the
// model's background. Copies share the grid; code that changes cells first replaces it by a
// copy of its own.
struct SurfaceGrid {
  HeightGridRef grid;
  double top = 0;
  double bottom = 0;
  double baseZ = 0;  // where relief height 0 lies
};

// A finer grid for 3D Finishing: used only when ok.
struct FineGridSize {
  bool ok = false;
  double cell = 0;  // mm
  std::int64_t nx = 0;
  std::int64_t ny = 0;
};

// The largest fine grid, in cells.
inline constexpr double kMaxFineGridCells = 16000000;

// width / cell by height / cell cells (each rounded half away from zero, at least 2) at origin,
// every cell at baseZ. ValueError "surface cell size is invalid (<cell>)" for a cell that is not
// finite and above 0, "surface size is invalid (<width> x <height>)" for a size that is not a
// number; newHeightGrid's OverflowError past the relief grid limits.
SurfaceGrid flatSurfaceGrid(double width, double height, Vec2 origin, double cell, double baseZ,
                            double top, double bottom);
// The relief's composed grid (recomposed first when dirty) in machine Z: every cell v becomes
// clamp(v + baseZ, bottom, top) with baseZ = top - depthOffset - the relief's material top.
SurfaceGrid reliefSurfaceGrid(Relief& relief, double top, double bottom, double depthOffset);
// Whether 3D Finishing of the rectangle gains from a grid finer than the relief's own, and its
// size: never more than kMaxFineGridCells, never finer than the detail or the tool can use.
FineGridSize fineGridSize(double minX, double minY, double maxX, double maxY, double detailCell,
                          double minimumCell, double reliefCell);
// The smallest cell worth using for the tool.
double toolGridCell(const Tool& tool);
// Cuts the background depth deeper: every cell at or below baseZ + 1e-6 drops to at most
// baseZ - depth, on a copy of the grid. Nothing for a depth of 0 or less (or NaN).
void applyPastBase(SurfaceGrid& surface, double depth);

enum MachiningBoundaryKind : std::uint8_t {
  mbMaterial = 0,
  mbModel = 1,
  mbVectors = 2,
};

// The area to machine: 1 the outline of the model above its background (the stock rectangle
// when there is none), 2 the closed region paths, any other kind the stock rectangle; offset
// outwards by offset when it is not 0, with round joins.
PolygonSet machiningBoundary(int kind, const Rect& stock, const SurfaceGrid& surface,
                             std::span<const Path> region, double offset, double tolerance);

inline SurfaceGrid copySurfaceGrid(const SurfaceGrid& surface) { return surface; }
inline void destroySurfaceGrid(SurfaceGrid& surface) { surface = {}; }

}  // namespace torlen
