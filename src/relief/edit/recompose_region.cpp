/*
 * Keeps the composed height grid current after local edits and answers height questions from it.
 * Queries refresh the relief and compose it when no grid exists; a local edit clears and rebuilds
 * just its rectangle, or falls back to a full composition when the grid cannot be reused. The
 * generation counter ties the two together: rebuilding a rectangle advances it, which makes the
 * cached highest value stale. The extent query leaves the composed grid alone and replays the
 * lower components into a small buffer of its own.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include "base/constants.h"
#include "base/errors.h"
#include "relief/compose.h"
#include "relief/edit/edit.h"
#include "relief/edit/edit_steps.h"
#include "relief/height_sampling.h"

namespace torlen {
namespace {

bool regionTakesPart(const Component& c) { return c.visible && !c.hidden && c.field; }

// The refresh comes first, and the test for a composed grid then sees its outcome. Callers
// dereference relief.composed straight afterwards.
void composeIfMissing(Relief& relief) {
  refreshRelief(relief);
  if (!relief.composed) composeRelief(relief);
}

}  // namespace

double reliefHeightAt(Relief& relief, Vec2 p) {
  composeIfMissing(relief);
  return sampleHeightGrid(*relief.composed, p);
}

double materialGap(Relief& relief) {
  composeIfMissing(relief);
  // At the last generation there is no next key to store; the scan is then repeated.
  const bool keyed = relief.generation < std::numeric_limits<std::int64_t>::max();
  // The cached maximum is valid only while its key equals generation + 1; any change of generation
  // forces a new scan.
  if (!keyed || relief.composedMaxKey != relief.generation + 1) {
    double highest = -kInf;
    for (float v : relief.composed->data) {
      if (v > highest) highest = v;  // NaN fails the comparison
    }
    relief.composedMax = highest;
    if (keyed) relief.composedMaxKey = relief.generation + 1;
  }
  return relief.modelTop - relief.composedMax;
}

// Bounds are inclusive and may reach outside the grid: columns -5 .. 3 become 0 .. 3. A rectangle
// wholly outside changes nothing and leaves the generation as it was.
void recomposeRegion(Relief& relief, std::int64_t x0, std::int64_t y0, std::int64_t x1,
                     std::int64_t y1) {
  // A dirty relief or a grid of the wrong size cannot be patched, so the rectangle is ignored and
  // everything is composed.
  if (relief.dirty || !relief.composed || relief.composed->w != relief.width ||
      relief.composed->h != relief.height) {
    composeRelief(relief);
    return;
  }
  HeightGrid& grid = *relief.composed;
  x0 = std::max<std::int64_t>(x0, 0);
  y0 = std::max<std::int64_t>(y0, 0);
  x1 = std::min(x1, grid.w - 1);
  y1 = std::min(y1, grid.h - 1);
  if (x1 < x0 || y1 < y0) return;
  // Checked before any cell is cleared, so the throw leaves the grid intact.
  if (relief.generation == std::numeric_limits<std::int64_t>::max()) {
    throw OverflowError("relief generation overflows");
  }
  for (std::int64_t y = y0; y <= y1; ++y) {
    float* row = grid.data.data() + y * grid.w;
    std::fill(row + x0, row + x1 + 1, 0.0f);
  }
  // List order matters: each component combines with the result of those before it, starting from
  // the zeros just written.
  for (const ComponentRef& c : relief.components) {
    if (regionTakesPart(*c)) combineComponentRect(*c, grid, x0, y0, x1, y1);
  }
  ++relief.generation;
}

bool applyCellToBuffer(const Component& c, std::span<float> buffer, std::int64_t x, std::int64_t y,
                       const CellBufferWindow& window) {
  if (!c.field) return false;
  const HeightGrid& f = *c.field;
  // 128-bit cell arithmetic: a component read from a project may sit at any int64 cell.
  using Wide = __int128;
  const Wide i = Wide{x} - c.cellX;
  const Wide j = Wide{y} - c.cellY;
  if (i < 0 || j < 0 || i >= f.w || j >= f.h) return false;
  const auto at = static_cast<std::size_t>(i + j * f.w);
  if (!c.mask.empty() && c.mask[at] == 0) return false;
  // With x0 = 10, y0 = 20 and stride 5, cell (12, 21) goes to index 1 * 5 + 2 = 7. Cell (15, 20)
  // would give index 5, the start of the next row, so the column is tested separately.
  const Wide col = Wide{x} - window.x0;
  const Wide b = (Wide{y} - window.y0) * window.stride + col;
  if (col < 0 || col >= window.stride || b < 0 || b >= static_cast<Wide>(buffer.size())) {
    return false;
  }
  const float v = static_cast<float>(static_cast<double>(f.data[at]) * c.zScale + c.zShift);
  float& t = buffer[static_cast<std::size_t>(b)];
  t = combineHeights(c.mode, t, v);
  return true;
}

// Finds the lowest and highest heights over the component's covered cells, counting the surface
// both before and after its top-level ancestor is combined. For a nested component the ancestor's
// field supplies the heights, while the component's own field and mask choose the cells.
// Components later in the list play no part.
ComponentZExtent componentZExtent(Relief& relief, const Component& component) {
  refreshRelief(relief);
  ComponentZExtent out;
  if (!component.field) return out;
  const Component* top = &component;
  for (ComponentRef parent = findParent(relief, top->id); parent;
       parent = findParent(relief, parent->id)) {
    top = parent.get();
  }
  const auto it = std::ranges::find_if(relief.components,
                                       [top](const ComponentRef& c) { return c.get() == top; });
  if (it == relief.components.end() || !top->field) return out;

  using Wide = __int128;
  const HeightGrid& f = *component.field;
  // Clamped in 128 bits because cellX + f.w may overflow; afterwards the bounds lie inside the
  // relief and convert back without loss.
  const Wide cx0 = std::max<Wide>(0, component.cellX);
  const Wide cy0 = std::max<Wide>(0, component.cellY);
  const Wide cx1 = std::min<Wide>(relief.width - 1, Wide{component.cellX} + f.w - 1);
  const Wide cy1 = std::min<Wide>(relief.height - 1, Wide{component.cellY} + f.h - 1);
  if (cx1 < cx0 || cy1 < cy0) return out;
  const auto x0 = static_cast<std::int64_t>(cx0);
  const auto y0 = static_cast<std::int64_t>(cy0);
  const auto x1 = static_cast<std::int64_t>(cx1);
  const auto y1 = static_cast<std::int64_t>(cy1);
  const std::int64_t w = x1 - x0 + 1;
  const CellBufferWindow window{y0, w, x0};

  std::vector<float> below(static_cast<std::size_t>(w * (y1 - y0 + 1)), 0.0f);
  // Stops just before the top-level component, so the buffer holds the surface it is laid on.
  for (auto c = relief.components.begin(); c != it; ++c) {
    const Component& other = **c;
    if (!regionTakesPart(other)) continue;
    const Wide ox0 = std::max<Wide>(cx0, other.cellX);
    const Wide oy0 = std::max<Wide>(cy0, other.cellY);
    const Wide ox1 = std::min<Wide>(cx1, Wide{other.cellX} + other.field->w - 1);
    const Wide oy1 = std::min<Wide>(cy1, Wide{other.cellY} + other.field->h - 1);
    // Without overlap the first row or column exceeds the last and the loops do not run.
    for (auto y = static_cast<std::int64_t>(oy0); y <= oy1; ++y) {
      for (auto x = static_cast<std::int64_t>(ox0); x <= ox1; ++x) {
        applyCellToBuffer(other, below, x, y, window);
      }
    }
  }
  // A separate copy keeps the surface underneath readable: a cell going from 2 to 5 contributes
  // both, giving low 2 and high 5.
  std::vector<float> with = below;
  double low = kInf;
  double high = -kInf;
  for (std::int64_t y = y0; y <= y1; ++y) {
    for (std::int64_t x = x0; x <= x1; ++x) {
      const auto at = static_cast<std::size_t>((x - component.cellX) + (y - component.cellY) * f.w);
      if (!component.mask.empty() && component.mask[at] == 0) continue;
      if (!applyCellToBuffer(*top, with, x, y, window)) continue;
      const auto b = static_cast<std::size_t>((y - y0) * w + (x - x0));
      for (const double v : {static_cast<double>(below[b]), static_cast<double>(with[b])}) {
        if (v < low) low = v;  // NaN fails both comparisons
        if (v > high) high = v;
      }
      out.found = true;
    }
  }
  // When no cell was covered, low and high keep their defaults instead of the search's starting
  // infinities.
  if (out.found) {
    out.low = low;
    out.high = high;
  }
  return out;
}

}  // namespace torlen
