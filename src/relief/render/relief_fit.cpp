/*
 * Moves a relief and its components between cell lattices. fitReliefToMaterial derives a new cell
 * size and cell counts, has rescaleComponentToCell rebuild a copy of each leaf, then installs the
 * copies and composes the groups again. The other two functions are lighter: one moves the world
 * origins and leaves cell positions alone, the other swaps the composed grid for one with new
 * counts. All three set the dirty flag when they change the relief.
 */
#include <algorithm>
#include <cmath>

#include "base/errors.h"
#include "relief/compose.h"
#include "relief/render/render_steps.h"

namespace torlen {
namespace {

bool nearWholeCell(double v) { return std::abs(v - std::round(v)) < 1e-6; }

}  // namespace

bool rescaleComponentToCell(Component& c, Vec2 corner, Vec2 origin, double x) {
  if (!c.field) return false;
  const double l = c.field->cell;
  const double tx = (corner.x - origin.x) / x;
  const double ty = (corner.y - origin.y) / x;
  const bool cellChanged = std::abs(l - x) > 1e-9 * x;
  bool linked = ensureSourceLink(c);
  if (!linked) c.src.reset();
  if (linked) {
    // This reference keeps the old link alive while the render installs a new one in c.
    const SourceLinkRef link = c.src;
    // The source's centre in new cells. A field 10 cells wide of cell 0.5, with corner 3, link
    // offset 0 and origin 1, gives (2.5 + 3 - 1) / 0.25 = 18 at cell 0.25.
    const Vec2 e{(static_cast<double>(c.field->w) * l / 2 + corner.x + link->ox - origin.x) / x,
                 (static_cast<double>(c.field->h) * l / 2 + corner.y + link->oy - origin.y) / x};
    // With the same cell size and a corner already on the lattice, the field is kept as it is and
    // rendering is skipped.
    if (cellChanged || !nearWholeCell(tx) || !nearWholeCell(ty)) {
      if (renderComponentFromSource(c, link->source, link->m, e, link->z, link->base, x, origin)) {
        return true;
      }
      c.src.reset();
      linked = false;
    }
  }
  HeightGridRef field;
  if (cellChanged && !linked) {
    // Keeps the world size: going from cell 0.5 to 0.25 doubles the cell count.
    GridWithMask r = resampleGridScaled(*c.field, c.mask, l / x, l / x, 1);
    field = std::move(r.grid);
    c.mask = std::move(r.mask);
  } else if (c.field.use_count() == 1) {
    // No one else holds the grid (a fresh copy, as a paste places): it is moved where it is.
    field = std::move(c.field);
  } else {
    // Other holders, such as the component a staged copy was made from, must not see the new
    // placement.
    field = std::make_shared<HeightGrid>(*c.field);
  }
  c.cellX = nearestCell(tx);
  c.cellY = nearestCell(ty);
  field->cell = x;
  field->ox = static_cast<double>(c.cellX) * x + origin.x;
  field->oy = static_cast<double>(c.cellY) * x + origin.y;
  c.field = std::move(field);
  // The change hash covers the grid's size, values and mask, not its place or cell size.
  return linked;
}

void fitReliefToMaterial(Relief& relief, double width, double height, Vec2 origin,
                         std::int64_t resolution) {
  // A material of no size, or a resolution of no cells, has no lattice to fit to.
  if (!(width > 0) || !(height > 0)) throw ValueError("material size is invalid");
  if (resolution <= 0) throw ValueError("relief resolution is invalid");
  // The longer side sets the cell: 200 x 100 at resolution 400 gives cell 0.5 and 400 x 200 cells.
  // A resolution below 16 counts as 16.
  const double cell =
      std::max(width, height) / static_cast<double>(std::max<std::int64_t>(resolution, 16));
  if (!(cell > 0) || !std::isfinite(cell)) throw ValueError("material size is invalid");
  const double cols = std::max(2.0, std::round(width / cell));
  const double rows = std::max(2.0, std::round(height / cell));
  // Checked while still double, before the casts to int64.
  checkGridSize(cols, rows);
  const auto columns = static_cast<std::int64_t>(cols);
  const auto lines = static_cast<std::int64_t>(rows);
  if (columns == relief.width && lines == relief.height && std::abs(cell - relief.cell) < 1e-12 &&
      std::abs(origin.x - relief.ox) <= 1e-6 && std::abs(origin.y - relief.oy) <= 1e-6) {
    return;
  }
  HeightGridRef composed = newHeightGrid(columns, lines, origin, cell, 0);
  composeGroups(relief);
  // Every new leaf is made first and installed only when all are made, so an error leaves the
  // whole model on its old lattice.
  std::vector<std::pair<Component*, Component>> staged;
  for (const ComponentRef& c : allComponents(relief)) {
    // Groups are not resampled; composing again after the install rebuilds them from their leaves.
    if (!c->field || hasChildren(*c)) continue;
    Component next = *c;
    const Vec2 corner{static_cast<double>(c->cellX) * relief.cell + relief.ox,
                      static_cast<double>(c->cellY) * relief.cell + relief.oy};
    rescaleComponentToCell(next, corner, origin, cell);
    staged.emplace_back(c.get(), std::move(next));
  }
  for (auto& [c, next] : staged) *c = std::move(next);
  relief.width = columns;
  relief.height = lines;
  relief.cell = cell;
  relief.ox = origin.x;
  relief.oy = origin.y;
  relief.composed = std::move(composed);
  composeGroups(relief);
  relief.dirty = true;
}

void shiftRelief(Relief& relief, Vec2 d) {
  relief.ox += d.x;
  relief.oy += d.y;
  if (relief.composed) {
    relief.composed->ox += d.x;
    relief.composed->oy += d.y;
  }
  for (const ComponentRef& c : allComponents(relief)) {
    if (!c->field) continue;
    c->field->ox += d.x;
    c->field->oy += d.y;
  }
  relief.dirty = true;
}

// Components keep their cells and fields, since the origin and cell size stay the same. The new
// grid is made first, so a failure there leaves the old counts.
void setReliefCellCount(Relief& relief, std::int64_t columns, std::int64_t rows) {
  if (columns == relief.width && rows == relief.height) return;
  relief.composed = newHeightGrid(columns, rows, {relief.ox, relief.oy}, relief.cell, 0);
  relief.width = columns;
  relief.height = rows;
  relief.dirty = true;
}

}  // namespace torlen
