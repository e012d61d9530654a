/*
 * Builds and adjusts the height grids that 3D operations machine, and outlines the area to be
 * covered. A SurfaceGrid starts as a flat background or as a relief set at its height in the
 * material; applyPastBase can then lower the background, and machiningBoundary produces the
 * polygons. The steps share baseZ, the background's height, against which cells are compared.
 * fineGridSize and toolGridCell only work out cell sizes.
 */
#include "toolpaths/machining3d/surface_grid.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "base/errors.h"
#include "geometry/core/core.h"
#include "geometry/polygon/polygon.h"
#include "relief/compose.h"
#include "relief/height_sampling.h"
#include "toolpaths/generators/generators.h"
#include "tools/tool_shape.h"

namespace torlen {
namespace {

// Cells along one side: the rounded count, at least 2, held to one past the grid limit before it
// becomes an integer so that newHeightGrid refuses it by name.
std::int64_t sideCells(double length, double cell) {
  double n = std::max(std::round(length / cell), 2.0);
  return static_cast<std::int64_t>(std::min(n, static_cast<double>(kMaxGridSide + 1)));
}

}  // namespace

SurfaceGrid flatSurfaceGrid(double width, double height, Vec2 origin, double cell, double baseZ,
                            double top, double bottom) {
  if (!(std::isfinite(cell) && cell > 0))
    throw ValueError("surface cell size is invalid (" + formatFloat(cell) + ")");
  // NaN would pass through the limits in sideCells and reach the integer cast, where the result is
  // undefined. Positive infinity is held to one past the grid limit there.
  if (std::isnan(width) || std::isnan(height))
    throw ValueError("surface size is invalid (" + formatFloat(width) + " x " +
                     formatFloat(height) + ")");
  SurfaceGrid s;
  s.grid = newHeightGrid(sideCells(width, cell), sideCells(height, cell), origin, cell,
                         static_cast<float>(baseZ));
  s.top = top;
  s.bottom = bottom;
  s.baseZ = baseZ;
  return s;
}

SurfaceGrid reliefSurfaceGrid(Relief& relief, double top, double bottom, double depthOffset) {
  // Must come first, as modelTop and composed are read below.
  refreshRelief(relief);
  SurfaceGrid s;
  s.top = top;
  s.bottom = bottom;
  // A relief height equal to modelTop lands depthOffset below the top: top 20, offset 2 and
  // modelTop 5 give a baseZ of 13, so height 5 ends at 18.
  s.baseZ = top - depthOffset - relief.modelTop;
  // Cloned because the loop below overwrites the heights, which must not reach the relief's own
  // grid. Without a composed grid an empty one keeps the pointer valid.
  s.grid = relief.composed ? cloneHeightGrid(*relief.composed) : std::make_shared<HeightGrid>();
  for (float& v : s.grid->data)
    v = static_cast<float>(std::clamp(static_cast<double>(v) + s.baseZ, bottom, top));
  return s;
}

FineGridSize fineGridSize(double minX, double minY, double maxX, double maxY, double detailCell,
                          double minimumCell, double reliefCell) {
  FineGridSize out;
  double w = maxX - minX, h = maxY - minY;
  if (!(w > 0) || !(h > 0) || detailCell == std::numeric_limits<double>::infinity()) return out;
  double cell = std::max(std::sqrt(w * h / kMaxFineGridCells), std::max(detailCell, minimumCell));
  // A finer grid is accepted only at four fifths of the relief's cell or less: 0.4 for a cell of
  // 0.5. The negated tests also turn away NaN.
  if (!(cell <= 0.8 * reliefCell) || !(cell > 0)) return out;
  // The small subtraction absorbs rounding, so a quotient a hair above 100 does not become 101
  // cells.
  double nx = std::max(std::ceil(w / cell - 1e-9), 2.0);
  double ny = std::max(std::ceil(h / cell - 1e-9), 2.0);
  // The cell keeps the count within kMaxFineGridCells, so both fit an integer.
  out.ok = true;
  out.cell = cell;
  out.nx = static_cast<std::int64_t>(nx);
  out.ny = static_cast<std::int64_t>(ny);
  return out;
}

// Takes about a quarter of the radius that shapes the tool's end, with a floor for sharp or tiny
// ones. A V-bit with a 1 mm tip diameter gives 0.125, a pointed one 0.05.
double toolGridCell(const Tool& tool) {
  double radius = tool.diameter / 2;
  double tip = tool.tipDiameter / 2;
  switch (tool.kind) {
    case tkVBit:
    case tkEngraving:
    case tkDrill:
      return tip >= 0.2 ? tip / 4 : 0.05;
    case tkTaperedBallNose:
      return std::max(tip / 4, 0.02);
    case tkRadiusedEndMill: {
      double m = std::min(radius, tool.cornerRadius);
      return m >= 0.2 ? m / 4 : 0.05;
    }
    case tkFormTool:
      return 0.1;
    default:
      return std::max(radius / 4, 0.02);
  }
}

void applyPastBase(SurfaceGrid& surface, double depth) {
  if (!(depth > 0) || !surface.grid) return;
  // The grid is held through a shared pointer, so it is copied before writing.
  surface.grid = cloneHeightGrid(*surface.grid);
  // The margin still counts cells that rounding left just above baseZ as background.
  const auto background = static_cast<float>(surface.baseZ + 1e-6);
  const auto low = static_cast<float>(surface.baseZ - depth);
  for (float& v : surface.grid->data) {
    // With baseZ 13 and depth 2, a cell at 13 drops to 11, one at 10 stays, and one at 13.5
    // belongs to the model and is untouched.
    if (v <= background) v = std::min(v, low);
  }
}

PolygonSet machiningBoundary(int kind, const Rect& stock, const SurfaceGrid& surface,
                             std::span<const Path> region, double offset, double tolerance) {
  PolygonSet polygons;
  if (kind == mbModel && surface.grid && surface.grid->w > 0 && surface.grid->h > 0)
    polygons = gridOutline(*surface.grid, surface.baseZ + 1e-4, tolerance);
  // Vectors without a closed path leave the boundary empty, and the operations then make no moves.
  // A model with nothing above its background falls back to the stock rectangle instead.
  if (kind == mbVectors) {
    polygons = closedPathsToPolygons(region, tolerance);
  } else if (polygons.empty()) {
    polygons.push_back({{stock.minX, stock.minY},
                        {stock.maxX, stock.minY},
                        {stock.maxX, stock.maxY},
                        {stock.minX, stock.maxY}});
  }
  // A negative offset shrinks the boundary and can leave it empty.
  if (std::abs(offset) > 1e-9) polygons = offsetPolygons(polygons, offset, tolerance, jkRound, {});
  return polygons;
}

}  // namespace torlen
