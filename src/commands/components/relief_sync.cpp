/*
 * Keeps the live relief on the lattice that the material asks for. materialGrid works the lattice
 * out and throws before anything is touched, fitReliefToGrid applies the parts that differ, and
 * syncRelief runs both and files the live relief under the active side. The cell size comes from
 * the base stock but the origin and counts from the active sheet, so sheets of different sizes
 * share one cell size.
 */
#include <algorithm>
#include <cmath>
#include <string>

#include "base/errors.h"
#include "commands/components/components.h"
#include "commands/components/material_grid.h"
#include "document/sheets.h"
#include "document/stock.h"
#include "geometry/core/float_text.h"
#include "relief/render/render.h"
#include "state/app_state.h"

namespace torlen {

namespace {

bool materialSizeUsable(double w, double h) {
  return std::isfinite(w) && std::isfinite(h) && w > 0 && h > 0;
}

// A count of cells along a size: rounded halves away from zero, at least 2. Worked out in double
// so that the size check sees a huge or unusable count before it is converted.
double cellCount(double size, double cell) { return std::max(2.0, std::round(size / cell)); }

// A cell count as whole digits while it is one an int64 holds.
std::string cellCountText(double n) {
  // The limit is just under 2^63, about 9.22e18, so the conversion cannot overflow. NaN fails the
  // test and is formatted as a double.
  return n < 9.2e18 ? std::to_string(static_cast<std::int64_t>(n)) : formatFloat(n);
}

}  // namespace

MaterialGrid materialGrid(const Document& doc) {
  const JobSetup base = baseJobSetup(doc);
  const JobSetup& job = doc.job;
  if (!materialSizeUsable(base.width, base.height) || !materialSizeUsable(job.width, job.height)) {
    throw ValueError("the material has no size");
  }
  MaterialGrid g;
  g.baseWidth = base.width;
  g.baseHeight = base.height;
  g.cells = jobResolutionCells(base);
  // A base of 300 x 200 with 1000 cells gives a cell of 0.3, and a sheet of 150 x 100 then has 500
  // x 333 cells. Fewer than 16 cells count as 16.
  g.cell =
      std::max(base.width, base.height) / static_cast<double>(std::max<std::int64_t>(g.cells, 16));
  const Rect stock = stockRect(job);
  g.origin = {stock.minX, stock.minY};
  const double nx = cellCount(job.width, g.cell);
  const double ny = cellCount(job.height, g.cell);
  const double bx = cellCount(base.width, g.cell);
  const double by = cellCount(base.height, g.cell);
  // The limits are compared first, so only counts within them are converted to int64.
  const auto usable = [&](double w, double h) {
    return std::isfinite(g.cell) && g.cell > 0 && w <= static_cast<double>(kMaxGridSide) &&
           h <= static_cast<double>(kMaxGridSide) &&
           gridSizeUsable(static_cast<std::int64_t>(w), static_cast<std::int64_t>(h), g.cell);
  };
  if (!std::isfinite(g.origin.x) || !std::isfinite(g.origin.y) || !usable(nx, ny) ||
      !usable(bx, by)) {
    const bool sheetBad = !usable(nx, ny);
    throw ValueError("the material is too large for the 3D model at this resolution (" +
                     cellCountText(sheetBad ? nx : bx) + " x " + cellCountText(sheetBad ? ny : by) +
                     " cells)");
  }
  g.columns = static_cast<std::int64_t>(nx);
  g.rows = static_cast<std::int64_t>(ny);
  return g;
}

// The order matters: fitReliefToMaterial is given the base stock's size, so the origin and the
// sheet's own counts are compared afterwards, with what it left. The tolerances keep rounding from
// causing a new fit.
bool fitReliefToGrid(Relief& relief, const MaterialGrid& g) {
  bool changed = false;
  if (std::abs(g.cell - relief.cell) > 1e-12) {
    fitReliefToMaterial(relief, g.baseWidth, g.baseHeight, g.origin, g.cells);
    changed = true;
  }
  if (std::abs(g.origin.x - relief.ox) > 1e-6 || std::abs(g.origin.y - relief.oy) > 1e-6) {
    shiftRelief(relief, {g.origin.x - relief.ox, g.origin.y - relief.oy});
    changed = true;
  }
  if (g.columns != relief.width || g.rows != relief.height) {
    setReliefCellCount(relief, g.columns, g.rows);
    changed = true;
  }
  return changed;
}

void syncRelief(AppState& app) {
  const MaterialGrid g = materialGrid(*app.doc);
  const std::size_t side = std::clamp<std::int64_t>(app.doc->activeSide, 0, 1);
  // A relief stored for this side is taken up again; a new one starts at the base stock's size and
  // gets the sheet's counts from the fit below.
  if (!app.relief) {
    app.relief = app.sideReliefs[side] ? app.sideReliefs[side]
                                       : newRelief(g.baseWidth, g.baseHeight, g.origin, g.cells);
    app.reliefRedraw = true;
  }
  app.sideReliefs[side] = app.relief;
  if (fitReliefToGrid(*app.relief, g)) app.reliefRedraw = true;
}

}  // namespace torlen
