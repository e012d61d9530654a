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

// The relief cells a dab of radius r at centre reaches, kept in the component's footprint or
// with the component grown to cover them; false when none remain.
bool sculptDabRange(Relief& relief, Component& c, Vec2 centre, const SculptBrush& brush, double r,
                    ReliefCellRect& range) {
  const double cell = relief.cell;
  if (!brushCellSpan((centre.x - r - relief.ox) / cell, (centre.x + r - relief.ox) / cell,
                     relief.width, range.x0, range.x1) ||
      !brushCellSpan((centre.y - r - relief.oy) / cell, (centre.y + r - relief.oy) / cell,
                     relief.height, range.y0, range.y1)) {
    return false;
  }
  if (brush.keepInFootprint != 0) {
    using Wide = __int128;
    const HeightGrid& f = *c.field;
    range.x0 = static_cast<std::int64_t>(std::max<Wide>(range.x0, c.cellX));
    range.y0 = static_cast<std::int64_t>(std::max<Wide>(range.y0, c.cellY));
    range.x1 = static_cast<std::int64_t>(std::min<Wide>(range.x1, Wide{c.cellX} + f.w - 1));
    range.y1 = static_cast<std::int64_t>(std::min<Wide>(range.y1, Wide{c.cellY} + f.h - 1));
    if (range.empty()) return false;
  } else {
    growComponentToCover(relief, c, range.x0, range.y0, range.x1, range.y1);
  }
  return true;
}

// The part of the field a dab reads: the dab's cells grown by the reach the brush looks
// around each, clamped to the field (corner wx0, wy0 in field columns and rows, ww by wh), and
// that window as it was before the dab: a copy for the smudge, the summed-area table (float64,
// a zero first row and column) for the smooth brush.
struct SculptWindow {
  std::int64_t reach = 0;
  std::int64_t wx0 = 0, wy0 = 0, ww = 0, wh = 0;
  std::vector<float> before;
  std::vector<double> sums;
};

SculptWindow sculptWindow(const Component& c, const ReliefCellRect& range, const SculptBrush& brush,
                          double r, double cell, Vec2 step) {
  const HeightGrid& f = *c.field;
  SculptWindow w;
  // The reach stays below the field's size, past which the window is clamped anyway.
  const double most = static_cast<double>(f.w + f.h);
  const double reachCells = brush.kind == brushSmudge
                                ? std::ceil(std::max(std::abs(step.x), std::abs(step.y)) / cell) + 1
                                : std::max(1.0, std::trunc(r / cell * 0.25));
  w.reach = static_cast<std::int64_t>(std::min(reachCells, most));
  // The range lies inside the field here, so these differences are field columns and rows.
  const std::int64_t i0 = range.x0 - c.cellX;
  const std::int64_t j0 = range.y0 - c.cellY;
  w.wx0 = std::max<std::int64_t>(0, i0 - w.reach);
  w.wy0 = std::max<std::int64_t>(0, j0 - w.reach);
  const std::int64_t wx1 = std::min(f.w - 1, range.x1 - c.cellX + w.reach);
  const std::int64_t wy1 = std::min(f.h - 1, range.y1 - c.cellY + w.reach);
  w.ww = wx1 - w.wx0 + 1;
  w.wh = wy1 - w.wy0 + 1;
  return w;
}

void snapshotSculptWindow(const HeightGrid& f, std::uint8_t kind, SculptWindow& w) {
  const std::vector<float>& data = f.data;
  const std::int64_t wx0 = w.wx0, wy0 = w.wy0, ww = w.ww, wh = w.wh;
  if (kind == brushSmudge) {
    w.before.resize(static_cast<std::size_t>(ww * wh));
    for (std::int64_t m = 0; m < wh; ++m) {
      const float* from = data.data() + (wy0 + m) * f.w + wx0;
      std::copy(from, from + ww, w.before.begin() + m * ww);
    }
  } else if (kind == brushSmooth) {
    const std::int64_t stride = ww + 1;
    w.sums.assign(static_cast<std::size_t>(stride * (wh + 1)), 0.0);
    for (std::int64_t m = 0; m < wh; ++m) {
      const float* from = data.data() + (wy0 + m) * f.w + wx0;
      const double* above = w.sums.data() + m * stride;
      double* row = w.sums.data() + (m + 1) * stride;
      double run = 0;
      for (std::int64_t k = 0; k < ww; ++k) {
        run += static_cast<double>(from[k]);
        row[k + 1] = above[k + 1] + run;
      }
    }
  }
}

// What one dab does to every cell: the brush, its strength t (0 .. 1), the lift of deposit
// and carve, and the window around the cells.
struct SculptStroke {
  const SculptBrush& brush;
  const SculptWindow& window;
  double t = 0;
  double lift = 0;
  double flattenTarget = 0;
  Vec2 step;
  double cell = 0;
};

// The change of a cell of height h at window column k, row m, under falloff a.
double sculptCellChange(const SculptStroke& s, std::int64_t k, std::int64_t m, double h, double a) {
  const SculptWindow& w = s.window;
  const std::int64_t reach = w.reach, ww = w.ww, wh = w.wh;
  const double t = s.t;
  double change = 0;
  switch (s.brush.kind) {
    case brushSmooth: {
      const std::int64_t ka = std::clamp<std::int64_t>(k - reach, 0, ww - 1);
      const std::int64_t kb = std::clamp<std::int64_t>(k + reach, 0, ww - 1);
      const std::int64_t ma = std::clamp<std::int64_t>(m - reach, 0, wh - 1);
      const std::int64_t mb = std::clamp<std::int64_t>(m + reach, 0, wh - 1);
      const std::int64_t stride = ww + 1;
      const auto sum = [&](std::int64_t col, std::int64_t row) {
        return w.sums[static_cast<std::size_t>(col + row * stride)];
      };
      const double total = sum(kb + 1, mb + 1) - sum(ka, mb + 1) - sum(kb + 1, ma) + sum(ka, ma);
      const double mean = total / static_cast<double>((kb - ka + 1) * (mb - ma + 1));
      change = (mean - h) * t * a;
      break;
    }
    case brushDeposit:
      change = a * s.lift;
      break;
    case brushCarve:
      change = -a * s.lift;
      break;
    case brushFlatten:
      change = (s.flattenTarget - h) * t * a;
      break;
    case brushSmudge: {
      const double g =
          bilinearSampleClamped(ww, wh, w.before, static_cast<double>(k) - s.step.x / s.cell,
                                static_cast<double>(m) - s.step.y / s.cell);
      change = (g - h) * t * a;
      break;
    }
  }
  return change;
}

// Writes the dab into the component's field over range and reports what it saw of the top.
DabTopWatch paintSculptDab(const Relief& relief, Component& c, const ReliefCellRect& range,
                           Vec2 centre, double r, const SculptStroke& stroke) {
  HeightGrid& f = *c.field;
  std::vector<float>& data = f.data;
  const SculptBrush& brush = stroke.brush;
  const double cell = relief.cell;
  const bool masked = c.mask.size() == data.size();
  const bool clip = brush.keepInFootprint != 0 && masked;
  const bool clampRange = brush.keepInRange != 0;
  DabTopWatch watch;
  for (std::int64_t y = range.y0; y <= range.y1; ++y) {
    const double dy = relief.oy + (static_cast<double>(y) + 0.5) * cell - centre.y;
    const std::int64_t j = y - c.cellY;
    const std::int64_t m = j - stroke.window.wy0;
    for (std::int64_t x = range.x0; x <= range.x1; ++x) {
      const double dx = relief.ox + (static_cast<double>(x) + 0.5) * cell - centre.x;
      const double rho = std::hypot(dx, dy) / r;
      if (rho >= 1) continue;
      const double a = (1 - rho * rho) * (1 - rho * rho);
      const std::int64_t i = x - c.cellX;
      const std::int64_t k = i - stroke.window.wx0;
      const auto at = static_cast<std::size_t>(i + j * f.w);
      if (clip && c.mask[at] == 0) continue;
      const float old = data[at];
      const double h = old;
      double v = h + sculptCellChange(stroke, k, m, h, a);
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
  return watch;
}

// The composed model after a dab over range: the dab's cells, and the whole footprint of the
// top-level component when what the composition's layout gives it has moved.
ReliefCellRect recomposeAfterDab(Relief& relief, Component& c, const ReliefCellRect& range,
                                 const DabTopWatch& watch) {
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
  if (!sculptDabRange(relief, c, centre, brush, r, range)) return none;
  SculptWindow window = sculptWindow(c, range, brush, r, cell, step);
  snapshotSculptWindow(*c.field, brush.kind, window);

  const double t = std::clamp(brush.strength, 0.0, 100.0) / 100;
  const double lift = std::max(0.03 * brush.diameter, 0.5 * cell) * t;
  const SculptStroke stroke{brush, window, t, lift, flattenTarget, step, cell};
  const DabTopWatch watch = paintSculptDab(relief, c, range, centre, r, stroke);
  return recomposeAfterDab(relief, c, range, watch);
}

}  // namespace torlen
