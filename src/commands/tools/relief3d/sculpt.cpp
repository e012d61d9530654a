/*
 * Turns a view pixel into a point on the relief and lays brush dabs along a drag. A pick refreshes
 * the relief, builds a ray from the camera and marches it through the composed grid until it falls
 * below the surface; the pointer functions add the surface z, and one of them the component. A
 * stroke needs a starting call first, which records the undo step, the level and the first dab
 * that later drag calls measure from. Changed cells gather in the app's dirty rectangle, which
 * finishing the stroke uploads.
 */
#include "commands/tools/relief3d/sculpt.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "commands/components/components.h"
#include "commands/objects.h"
#include "commands/tools/pick/pick.h"
#include "commands/tools/relief3d/highlight.h"
#include "commands/tools/relief3d/relief_pointer.h"
#include "commands/tools/relief3d/relief_surface.h"
#include "relief/compose.h"
#include "relief/edit/edit.h"
#include "relief/grid_ops.h"
#include "relief/height_sampling.h"
#include "simulation/heightfield/surface.h"
#include "simulation/scene/scene.h"
#include "state/app_state.h"

namespace torlen {

namespace {

// A seam tests set to watch the dabs, not application state.
SculptDabObserver& dabObserver() {
  static SculptDabObserver observer = nullptr;
  return observer;
}

// The component's own raw value at p: its grid's cell under p, 0 outside it.
double componentValueAt(const Relief& relief, const Component& c, Vec2 p) {
  if (!c.field || c.field->w <= 0 || c.field->h <= 0 || !(relief.cell > 0)) return 0;
  // The cell is counted on the relief first and then made relative to the component. With ox 10,
  // cell 0.5, p.x 12.3 and cellX 3, floor(4.6) is 4 and fx is 1.
  const double fx = std::floor((p.x - relief.ox) / relief.cell) - static_cast<double>(c.cellX);
  const double fy = std::floor((p.y - relief.oy) / relief.cell) - static_cast<double>(c.cellY);
  // The range is tested while the values are still doubles, and in a form that NaN fails, because
  // casting a negative, huge or NaN double to an index is undefined.
  if (!(fx >= 0 && fy >= 0 && fx < static_cast<double>(c.field->w) &&
        fy < static_cast<double>(c.field->h)))
    return 0;
  const auto i = static_cast<std::size_t>(fx) +
                 static_cast<std::size_t>(fy) * static_cast<std::size_t>(c.field->w);
  return c.field->data[i];
}

}  // namespace

void setSculptDabObserver(SculptDabObserver observer) { dabObserver() = observer; }

ComponentRef singleSelectedComponent(AppState& app) {
  const std::vector<std::int64_t> ids = selectedComponentIds(app);
  if (ids.size() != 1 || !app.relief) return nullptr;
  ComponentRef c = findComponent(*app.relief, ids[0]);
  return c && !hasChildren(*c) ? c : nullptr;
}

// Scans the grid for its value range on every call; a caller that marches the same grid repeatedly
// can pass a known range to the other overload.
ReliefPick marchReliefRay(const HeightGrid& grid, double m, const Ray& ray) {
  const auto [zmin, zmax] = gridValueRange(grid);
  return marchReliefRay(grid, m, ray, zmin, zmax);
}

ReliefPick marchReliefRay(const HeightGrid& grid, double m, const Ray& ray, double zmin,
                          double zmax) {
  ReliefPick out;
  const double cell = grid.cell;
  if (!std::isfinite(cell) || !(cell > 0) || grid.w <= 0 || grid.h <= 0 ||
      grid.data.size() < static_cast<std::size_t>(grid.w * grid.h) || !std::isfinite(m))
    return out;
  const Vec3 o = ray.origin, d = ray.direction;
  if (!std::isfinite(o.x) || !std::isfinite(o.y) || !std::isfinite(o.z) || !std::isfinite(d.x) ||
      !std::isfinite(d.y) || !std::isfinite(d.z))
    return out;
  const Rect r = gridWorldRect(grid);
  if (!std::isfinite(zmin) || !std::isfinite(zmax)) return out;
  double start = 0;
  if (std::abs(d.z) > 1e-9) {
    // These are the ray parameters at the planes 1 below the lowest and 1 above the highest drawn
    // value. Both negative means the band lies behind the origin. With values 0 to 5, m 0, origin
    // z 106 and d.z -1, a is 107 and b is 100, so the march starts at 100 and skips the empty
    // space above.
    const double a = (zmin + m - 1 - o.z) / d.z, b = (zmax + m + 1 - o.z) / d.z;
    if (a < 0 && b < 0) return out;
    start = std::max(0.0, std::min(a, b));
  }
  // The march covers a fixed parameter length from the start, and half a cell per step unless that
  // would exceed the step limit. A grid 100 wide with cell 0.5 gives span 1400, step 0.25 and 5600
  // steps.
  const double span = 1000 + 4 * std::max(r.maxX - r.minX, r.maxY - r.minY);
  double step = cell / 2;
  if (span / step > static_cast<double>(kMaxReliefMarchSteps))
    step = span / static_cast<double>(kMaxReliefMarchSteps);
  const auto steps = static_cast<std::int64_t>(std::ceil(span / step));
  const auto inside = [&](const Vec3& p) {
    return p.x >= r.minX && p.x <= r.maxX && p.y >= r.minY && p.y <= r.maxY;
  };
  // Off the grid nothing is below the surface: the sampler would give the edge's height there,
  // and the halving below would then settle on a point past the edge.
  const auto below = [&](double u) {
    const Vec3 p = o + d * u;
    return inside(p) && p.z <= sampleHeightGrid(grid, {p.x, p.y}) + m;
  };
  double previous = start;
  for (std::int64_t k = 0; k <= steps; ++k) {
    const double u = start + static_cast<double>(k) * step;
    const Vec3 p = o + d * u;
    if (inside(p)) {
      if (below(u)) {
        // 8 halvings, and more while the interval is longer than half a cell.
        double lo = k == 0 ? u : previous, hi = u;
        // A step lengthened by the limit needs more halvings: an interval of 4 with cell 0.01
        // takes 10, since 4/512 is still above 0.005 and 4/1024 is not.
        int halvings = 8;
        while (halvings < 64 && std::ldexp(hi - lo, -halvings) > cell / 2) ++halvings;
        for (int i = 0; i < halvings; ++i) {
          const double mid = (lo + hi) / 2;
          (below(mid) ? hi : lo) = mid;
        }
        const Vec3 hit = o + d * ((lo + hi) / 2);
        out.hit = true;
        // The final midpoint may lie slightly off the grid when the ray entered it between two
        // samples, so it is brought back to the edge.
        out.point = {std::clamp(hit.x, r.minX, r.maxX), std::clamp(hit.y, r.minY, r.maxY)};
        return out;
      }
    } else if (d.z < 0 && p.z < zmin + m - 1) {
      // A falling ray that is off the grid and under the lowest value can't meet the surface any
      // more.
      return out;
    }
    previous = u;
  }
  return out;
}

ReliefPick pickReliefPoint(AppState& app, double x, double y) {
  if (!app.relief || !app.view3D.reliefSurface || !app.renderer3d) return {};
  Relief& relief = *app.relief;
  // The refresh has to come before composed is read, so that the ray meets the current heights.
  refreshRelief(relief);
  if (!relief.composed) return {};
  // The value range of the composed grid, scanned once per composition rather than per pick: a
  // cache of the grid's own values, not application state.
  struct RangeCache {
    const HeightGrid* grid = nullptr;
    std::int64_t generation = -1;
    std::pair<double, double> range;
  };
  static RangeCache cache;
  // The address alone is not enough as a key: a grid rewritten in place keeps it, so the
  // generation is compared too.
  if (cache.grid != relief.composed.get() || cache.generation != relief.generation) {
    cache = {relief.composed.get(), relief.generation, gridValueRange(*relief.composed)};
  }
  return marchReliefRay(*relief.composed, app.view3D.reliefSurface->zOffset,
                        screenRay(app.renderer3d->camera, x, y), cache.range.first,
                        cache.range.second);
}

ReliefPointerPick pickReliefUnderPointer(AppState& app, double x, double y) {
  ReliefPointerPick out;
  if (!app.relief || isEmptyRelief(*app.relief) || !app.view3D.reliefSurface) return out;
  const ReliefPick pick = pickReliefPoint(app, x, y);
  if (!pick.hit) return out;
  out.point = pick.point;
  // The march yields just x and y; z is sampled from the relief there and raised by the same
  // offset the march used.
  out.z = app.view3D.reliefSurface->zOffset + reliefHeightAt(*app.relief, pick.point);
  out.component = componentAt(app, pick.point);
  return out;
}

ReliefPointerHit reliefPointUnderPointer(AppState& app, double x, double y) {
  if (!app.relief || isEmptyRelief(*app.relief) || !app.view3D.reliefSurface) return {};
  const ReliefPick pick = pickReliefPoint(app, x, y);
  if (!pick.hit) return {};
  const double z = app.view3D.reliefSurface->zOffset + reliefHeightAt(*app.relief, pick.point);
  return {true, {pick.point.x, pick.point.y, z}};
}

void sculptDabAt(AppState& app, Component& component, Vec2 point, Vec2 motion) {
  if (!app.relief) return;
  // The observer is told before the dab is applied, so it also sees dabs that change no cell.
  if (dabObserver()) dabObserver()(point, motion);
  const ReliefCellRect r = sculptDab(*app.relief, &component, point, app.modelingForms.brush,
                                     app.sculpt.strokeLevel, motion);
  if (r.empty()) return;
  addReliefDirtyRect(app, r.x0, r.y0, r.x1, r.y1);
}

void sculptStroke(AppState& app, Vec2 point, bool starting) {
  if (!singleSelectedComponent(app)) return;
  syncRelief(app);
  // The selection is resolved again because the sync may change the relief; the stroke then works
  // on a component found in its present state.
  const ComponentRef c = singleSelectedComponent(app);
  if (!c || !app.relief) return;
  SculptState& s = app.sculpt;
  SculptBrush& brush = app.modelingForms.brush;
  initSculptBrush(brush);
  if (starting) {
    // Pushed at the press, before the first dab, and not in drag frames, so one undo takes back
    // the whole stroke.
    pushModelUndo(app, "Sculpt", false, false, false);
    // The level is read before the first dab and then held, so later dabs don't chase heights the
    // stroke itself has made.
    s.strokeLevel = componentValueAt(*app.relief, *c, point);
    if (brush.keepInRange) {
      // Limits are taken from the untouched component at the press; reading them again during the
      // drag would let the range move with the edits.
      const auto [lo, hi] = componentValueRange(*c);
      brush.zMin = lo;
      brush.zMax = hi;
    }
    sculptDabAt(app, *c, point, {0, 0});
    s.lastDab = point;
  } else {
    // With diameter 10 and cell 0.5 the spacing is 2. A pointer 7 away gives n 3, so three dabs
    // fall about 2.33 apart, the last exactly on the pointer.
    const double spacing = std::max(app.relief->cell, 0.2 * brush.diameter);
    const Vec2 span = point - s.lastDab;
    const double n = std::floor(length(span) / spacing);
    // lastDab stays put here, so short moves add up over several frames until they reach one
    // spacing.
    if (!(n > 0)) return;
    // A dab at least every spacing; a pointer far outside any sane stroke is not followed.
    const auto count = static_cast<std::int64_t>(std::min(n, 100000.0));
    Vec2 from = s.lastDab;
    for (std::int64_t i = 1; i <= count; ++i) {
      const Vec2 at =
          i == count ? point
                     : s.lastDab + span * (static_cast<double>(i) / static_cast<double>(count));
      sculptDabAt(app, *c, at, at - from);
      from = at;
    }
    s.lastDab = point;
  }
  if (app.doc) app.doc->changed = true;
  app.redrawRequest = true;
}

void finishSculptStroke(AppState& app) {
  uploadReliefDirtyRect(app);
  app.view3D.reliefSurfaceDirty = true;
  app.redrawRequest = true;
}

}  // namespace torlen
