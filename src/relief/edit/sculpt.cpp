#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#include "base/constants.h"
#include "relief/compose.h"
#include "relief/edit/edit.h"
#include "relief/grid_ops.h"
#include "relief/samplers.h"

namespace torlen {
namespace {

bool finiteVec(Vec2 p) { return std::isfinite(p.x) && std::isfinite(p.y); }

bool sculptTakesPart(const Component& c) { return c.visible && !c.hidden && c.field; }

// The relief cells of a component's field, clamped to the relief; empty when none lie inside.
ReliefCellRect footprintInRelief(const Relief& relief, const Component& c) {
  ReliefCellRect out;
  if (!c.field) return out;
  using Wide = __int128;
  const Wide x0 = std::max<Wide>(0, c.cellX);
  const Wide y0 = std::max<Wide>(0, c.cellY);
  const Wide x1 = std::min<Wide>(relief.width - 1, Wide{c.cellX} + c.field->w - 1);
  const Wide y1 = std::min<Wide>(relief.height - 1, Wide{c.cellY} + c.field->h - 1);
  if (x1 < x0 || y1 < y0) return out;
  return {static_cast<std::int64_t>(x0), static_cast<std::int64_t>(y0),
          static_cast<std::int64_t>(x1), static_cast<std::int64_t>(y1)};
}

ReliefCellRect unionRect(const ReliefCellRect& a, const ReliefCellRect& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

// The relief cells lo .. hi (as cell numbers) inside 0 .. n - 1, worked out in floating point so
// that a far brush never converts out of range; false when none is inside.
bool brushCellSpan(double lo, double hi, std::int64_t n, std::int64_t& first, std::int64_t& last) {
  const double a = std::max(0.0, std::floor(lo));
  const double b = std::min(static_cast<double>(n - 1), std::ceil(hi));
  if (!(a <= b)) return false;
  first = static_cast<std::int64_t>(a);
  last = static_cast<std::int64_t>(b);
  return true;
}

// What a composition's layout gives a top-level component whose top is now top (Part of
// layoutComponentHeights, the rest of which a dab does not change). A raising component
// without a plane marks the relief dirty, so that the next composition places it.
void relayoutTopComponent(Relief& relief, Component& c, double top) {
  c.cachedTop = top;
  if (relief.legacyHeights) {
    c.zShift = c.zOffset;
    return;
  }
  if (!isRaisingMode(c)) {
    c.zShift = 0;
    return;
  }
  const double plane = planeHeight(relief, componentSheet(relief, c));
  if (std::isnan(plane)) {
    relief.dirty = true;
    return;
  }
  c.topGap = plane - c.cachedTop;
  c.zShift = relief.modelTop - c.topGap - c.cachedTop;
}

// What the dab saw of the component's top: whether it wrote a counted cell that may have held
// the top, and the highest value it wrote.
struct DabTopWatch {
  bool touchedTop = false;
  float highestWritten = -std::numeric_limits<float>::infinity();
};

// componentTop after a dab, without a scan when the top before the dab (cachedTop, current on
// a clean relief) still stands or was passed by a written cell. Through a positive scale the
// order of raw values is that of scaled ones, so a cell below the top scales below it.
double topAfterDab(const Component& c, const DabTopWatch& watch) {
  if (!(c.zScale > 0) || !std::isfinite(c.zScale) || !std::isfinite(c.cachedTop) ||
      watch.touchedTop) {
    return componentTop(c);
  }
  const double written = static_cast<double>(watch.highestWritten) * c.zScale;
  // A top of 0 may stand for no counted cell at all, which written cells below 0 then replace.
  if (c.cachedTop == 0 && !(written >= 0)) return componentTop(c);
  return std::max(c.cachedTop, written);
}

}  // namespace

std::string brushKindName(std::uint8_t kind) {
  switch (kind) {
    case brushSmooth:
      return "Smooth";
    case brushDeposit:
      return "Deposit";
    case brushCarve:
      return "Carve";
    case brushFlatten:
      return "Flatten";
    case brushSmudge:
      return "Smudge";
    default:
      return "";
  }
}

void initSculptBrush(SculptBrush& brush) {
  if (brush.diameter > 0) return;
  brush = SculptBrush{};
  brush.diameter = 10.0;
  brush.strength = 50.0;
}

ReliefCellRect sculptDab(Relief& relief, Component* component, Vec2 centre,
                         const SculptBrush& brush, double flattenTarget, Vec2 step) {
  const ReliefCellRect none;
  if (!component || !component->field || brush.kind > brushSmudge) return none;
  if (!finiteVec(centre) || !finiteVec(step) || !std::isfinite(brush.diameter) ||
      !std::isfinite(brush.strength)) {
    return none;
  }
  if (brush.kind == brushSmudge && !(std::hypot(step.x, step.y) >= 1e-9)) return none;
  if (brush.kind == brushFlatten && !std::isfinite(flattenTarget)) return none;
  const double cell = relief.cell;
  if (!(cell > 0) || relief.width < 1 || relief.height < 1) return none;
  Component& c = *component;

  const double r = std::max(brush.diameter / 2, cell);
  ReliefCellRect range;
  if (!brushCellSpan((centre.x - r - relief.ox) / cell, (centre.x + r - relief.ox) / cell,
                     relief.width, range.x0, range.x1) ||
      !brushCellSpan((centre.y - r - relief.oy) / cell, (centre.y + r - relief.oy) / cell,
                     relief.height, range.y0, range.y1)) {
    return none;
  }
  if (brush.keepInFootprint != 0) {
    using Wide = __int128;
    const HeightGrid& f = *c.field;
    range.x0 = static_cast<std::int64_t>(std::max<Wide>(range.x0, c.cellX));
    range.y0 = static_cast<std::int64_t>(std::max<Wide>(range.y0, c.cellY));
    range.x1 = static_cast<std::int64_t>(std::min<Wide>(range.x1, Wide{c.cellX} + f.w - 1));
    range.y1 = static_cast<std::int64_t>(std::min<Wide>(range.y1, Wide{c.cellY} + f.h - 1));
    if (range.empty()) return none;
  } else {
    growComponentToCover(relief, c, range.x0, range.y0, range.x1, range.y1);
  }

  HeightGrid& f = *c.field;
  std::vector<float>& data = f.data;
  const bool masked = c.mask.size() == data.size();
  // The reach stays below the field's size, past which the window is clamped anyway.
  const double most = static_cast<double>(f.w + f.h);
  const double reachCells = brush.kind == brushSmudge
                                ? std::ceil(std::max(std::abs(step.x), std::abs(step.y)) / cell) + 1
                                : std::max(1.0, std::trunc(r / cell * 0.25));
  const auto reach = static_cast<std::int64_t>(std::min(reachCells, most));
  // The range lies inside the field here, so these differences are field columns and rows.
  const std::int64_t i0 = range.x0 - c.cellX;
  const std::int64_t j0 = range.y0 - c.cellY;
  const std::int64_t wx0 = std::max<std::int64_t>(0, i0 - reach);
  const std::int64_t wy0 = std::max<std::int64_t>(0, j0 - reach);
  const std::int64_t wx1 = std::min(f.w - 1, range.x1 - c.cellX + reach);
  const std::int64_t wy1 = std::min(f.h - 1, range.y1 - c.cellY + reach);
  const std::int64_t ww = wx1 - wx0 + 1;
  const std::int64_t wh = wy1 - wy0 + 1;

  // The window as it was before the dab: a copy for the smudge, the summed-area table
  // (float64, a zero first row and column) for the smooth brush.
  std::vector<float> before;
  std::vector<double> sums;
  if (brush.kind == brushSmudge) {
    before.resize(static_cast<std::size_t>(ww * wh));
    for (std::int64_t m = 0; m < wh; ++m) {
      const float* from = data.data() + (wy0 + m) * f.w + wx0;
      std::copy(from, from + ww, before.begin() + m * ww);
    }
  } else if (brush.kind == brushSmooth) {
    const std::int64_t stride = ww + 1;
    sums.assign(static_cast<std::size_t>(stride * (wh + 1)), 0.0);
    for (std::int64_t m = 0; m < wh; ++m) {
      const float* from = data.data() + (wy0 + m) * f.w + wx0;
      const double* above = sums.data() + m * stride;
      double* row = sums.data() + (m + 1) * stride;
      double run = 0;
      for (std::int64_t k = 0; k < ww; ++k) {
        run += static_cast<double>(from[k]);
        row[k + 1] = above[k + 1] + run;
      }
    }
  }

  const double t = std::clamp(brush.strength, 0.0, 100.0) / 100;
  const double lift = std::max(0.03 * brush.diameter, 0.5 * cell) * t;
  const bool clip = brush.keepInFootprint != 0 && masked;
  const bool clampRange = brush.keepInRange != 0;
  DabTopWatch watch;
  for (std::int64_t y = range.y0; y <= range.y1; ++y) {
    const double dy = relief.oy + (static_cast<double>(y) + 0.5) * cell - centre.y;
    const std::int64_t j = y - c.cellY;
    const std::int64_t m = j - wy0;
    for (std::int64_t x = range.x0; x <= range.x1; ++x) {
      const double dx = relief.ox + (static_cast<double>(x) + 0.5) * cell - centre.x;
      const double rho = std::hypot(dx, dy) / r;
      if (rho >= 1) continue;
      const double a = (1 - rho * rho) * (1 - rho * rho);
      const std::int64_t i = x - c.cellX;
      const std::int64_t k = i - wx0;
      const auto at = static_cast<std::size_t>(i + j * f.w);
      if (clip && c.mask[at] == 0) continue;
      const float old = data[at];
      const double h = old;
      double change = 0;
      switch (brush.kind) {
        case brushSmooth: {
          const std::int64_t ka = std::clamp<std::int64_t>(k - reach, 0, ww - 1);
          const std::int64_t kb = std::clamp<std::int64_t>(k + reach, 0, ww - 1);
          const std::int64_t ma = std::clamp<std::int64_t>(m - reach, 0, wh - 1);
          const std::int64_t mb = std::clamp<std::int64_t>(m + reach, 0, wh - 1);
          const std::int64_t stride = ww + 1;
          const auto s = [&](std::int64_t col, std::int64_t row) {
            return sums[static_cast<std::size_t>(col + row * stride)];
          };
          const double sum = s(kb + 1, mb + 1) - s(ka, mb + 1) - s(kb + 1, ma) + s(ka, ma);
          const double mean = sum / static_cast<double>((kb - ka + 1) * (mb - ma + 1));
          change = (mean - h) * t * a;
          break;
        }
        case brushDeposit:
          change = a * lift;
          break;
        case brushCarve:
          change = -a * lift;
          break;
        case brushFlatten:
          change = (flattenTarget - h) * t * a;
          break;
        case brushSmudge: {
          const double g =
              bilinearSampleClamped(ww, wh, before, static_cast<double>(k) - step.x / cell,
                                    static_cast<double>(m) - step.y / cell);
          change = (g - h) * t * a;
          break;
        }
      }
      double v = h + change;
      if (clampRange) {
        if (v < brush.zMin) v = brush.zMin;
        if (v > brush.zMax) v = brush.zMax;
      }
      const bool counted = !masked || c.mask[at] != 0;
      if (counted && !std::isnan(old) && h * c.zScale >= c.cachedTop) watch.touchedTop = true;
      data[at] = static_cast<float>(v);
      if (data[at] > watch.highestWritten) watch.highestWritten = data[at];
      if (masked) c.mask[at] = 1;
    }
  }

  // The composed model: the dab's cells, and the whole footprint of the top-level component
  // when what the composition's layout gives it has moved.
  ReliefCellRect changed = range;
  const bool clean = !relief.dirty && relief.composed && relief.composed->w == relief.width &&
                     relief.composed->h == relief.height;
  Component* top = &c;
  for (ComponentRef parent = findParent(relief, top->id); parent;
       parent = findParent(relief, parent->id)) {
    top = parent.get();
  }
  const bool topLevel = std::ranges::any_of(
      relief.components, [top](const ComponentRef& entry) { return entry.get() == top; });
  if (top != &c && topLevel) {
    // A group shows its children as last composed: the ancestor is composed again, and its
    // layout may move every child when one child's top rises.
    changed = unionRect(changed, footprintInRelief(relief, *top));
    try {
      composeGroup(relief, *top);
    } catch (...) {
      relief.dirty = true;
      throw;
    }
    changed = unionRect(changed, footprintInRelief(relief, *top));
    if (clean && sculptTakesPart(*top)) relayoutTopComponent(relief, *top, componentTop(*top));
  } else if (top == &c && topLevel && clean && sculptTakesPart(c)) {
    const double shift = c.zShift;
    relayoutTopComponent(relief, c, topAfterDab(c, watch));
    if (std::bit_cast<std::uint64_t>(shift) != std::bit_cast<std::uint64_t>(c.zShift)) {
      changed = unionRect(changed, footprintInRelief(relief, c));
    }
  }
  recomposeRegion(relief, changed.x0, changed.y0, changed.x1, changed.y1);
  return changed;
}

}  // namespace torlen
