/*
 * Decides whether part of the relief or of the simulated stock is drawn again at a finer cell, and
 * keeps those finer surfaces current. updateCloseUps picks one of two paths by view and tool. Both
 * ask closeUpRegion for the world rectangle and cell size the camera calls for, then closeUpGrid
 * for a power-of-two refinement of the coarse grid within the cell budget. A text key tells
 * whether the stored close-up still fits. The relief path recomposes the components in one go
 * after a quiet time, while the stock path replays moves over several frames and shows the result
 * once it has caught up.
 */
#include "commands/tools/relief3d/close_up.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "base/constants.h"
#include "commands/objects.h"
#include "commands/tools/relief3d/highlight.h"
#include "geometry/core/matrix.h"
#include "relief/compose.h"
#include "relief/relief.h"
#include "relief/render/render.h"
#include "simulation/heightfield/surface.h"
#include "simulation/scene/camera.h"
#include "simulation/scene/scene.h"
#include "simulation/stock/stock_sim.h"
#include "state/app_state.h"
#include "toolpaths/toolpath.h"

namespace torlen {

namespace {

// 4^11 cells of one coarse cell already pass the budget: no larger level can fit.
constexpr std::int64_t kMaxCloseUpLevel = 11;
constexpr int kMachineView = 2;

// A seam tests set to drive the clock, not application state.
std::function<double()>& clockHook() {
  static std::function<double()> clock;
  return clock;
}

double nowMs() {
  if (clockHook()) return clockHook()();
  return std::chrono::duration<double, std::milli>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool finite(double v) { return std::isfinite(v); }

// A point whose clip w is at most this lies behind the camera.
constexpr double kBehindW = 1e-9;

// The drags that edit the relief: sculpting and the component handle drags.
bool reliefEditingDrag(const AppState& app) {
  const std::uint8_t d = app.pointer.viewDrag;
  return (d >= 10 && d <= 16) || d == 27 || d == 29;
}

// Clip coordinates (x, y, w) of a world point through a column-major matrix.
std::array<double, 3> clipOf(const Mat4& m, const Vec3& p) {
  auto e = [&](int i) { return static_cast<double>(m.m[static_cast<std::size_t>(i)]); };
  return {e(0) * p.x + e(4) * p.y + e(8) * p.z + e(12),
          e(1) * p.x + e(5) * p.y + e(9) * p.z + e(13),
          e(3) * p.x + e(7) * p.y + e(11) * p.z + e(15)};
}

bool previewShows(const AppState& app) {
  return app.dock.activeFeature == fkPreview && app.simulation.shown && app.simulation.stock;
}

}  // namespace

void setCloseUpClock(std::function<double()> clock) { clockHook() = std::move(clock); }

CloseUpRegion closeUpRegion(AppState& app, double viewHeight) {
  CloseUpRegion out;
  if (!app.relief || app.relief->components.empty() || !app.view3D.reliefSurface ||
      !app.renderer3d || !(viewHeight >= 8))
    return out;
  Relief& relief = *app.relief;
  refreshRelief(relief);
  const OrbitCamera& camera = app.renderer3d->camera;
  const Mat4 vp = viewProjection(camera);
  const Vec3 eye = cameraEye(camera);
  const double z0 = app.view3D.reliefSurface->zOffset;
  // Least eye distance used in a perspective view: without it a corner close to the eye would give
  // a pixel size near 0. At camera distance 50 the limit is 0.5; at 5 it is 0.1, not 0.05.
  const double nearLimit = std::max(0.01 * camera.distance, 0.1);
  for (const ComponentRef& c : relief.components) {
    if (!c->visible || c->hidden || !c->field) continue;
    const double detail = componentNativeCell(*c);
    if (!(detail <= 0.8 * relief.cell)) continue;
    const Rect box = componentWorldRect(relief, *c);
    const double top = z0 + std::max(0.0, componentTop(*c) * c->zScale);
    // A box or height from a damaged file leaves the component out.
    if (!finite(box.minX) || !finite(box.minY) || !finite(box.maxX) || !finite(box.maxY) ||
        !finite(top))
      continue;
    double nearest = kInf;
    std::array<std::array<double, 3>, 8> clip;
    // The bits of k pick the corner: bit 0 the x side, bit 1 the y side, bit 2 top or bottom, so
    // corner 5 is maxX, minY, top. The edge walk below relies on this numbering.
    for (int k = 0; k < 8; ++k) {
      const Vec3 p{(k & 1) ? box.maxX : box.minX, (k & 2) ? box.maxY : box.minY,
                   (k & 4) ? top : z0};
      nearest = std::min(nearest, length(p - eye));
      clip[static_cast<std::size_t>(k)] = clipOf(vp, p);
    }
    // The part of the box in front of the eye (clip w above kBehindW) projects within the
    // projections of its corners there and of the points where the box's edges cross that
    // plane: a box partly behind the camera counts by the part the camera sees.
    double minX = kInf, maxX = -kInf, minY = kInf, maxY = -kInf;
    const auto include = [&](double x, double y, double w) {
      minX = std::min(minX, x / w);
      maxX = std::max(maxX, x / w);
      minY = std::min(minY, y / w);
      maxY = std::max(maxY, y / w);
    };
    for (std::size_t k = 0; k < 8; ++k) {
      const auto& a = clip[k];
      if (a[2] > kBehindW) include(a[0], a[1], a[2]);
      // Setting one clear bit of k steps along one edge, so each of the 12 edges is met once, from
      // its lower-numbered end. Skipping edges whose ends lie on the same side also keeps the
      // divisor a[2] - b[2] from being 0.
      for (std::size_t bit = 1; bit < 8; bit <<= 1) {
        if (k & bit) continue;
        const auto& b = clip[k | bit];
        if ((a[2] > kBehindW) == (b[2] > kBehindW)) continue;
        const double t = (a[2] - kBehindW) / (a[2] - b[2]);
        include(a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]), kBehindW);
      }
    }
    // Wholly behind the camera (nothing included), or off the screen.
    if (!(maxX >= -1 && minX <= 1 && maxY >= -1 && minY <= 1)) continue;
    const double d = camera.orthographic ? camera.distance : std::max(nearest, nearLimit);
    // World size of one pixel at distance d. With d 100, a half-angle tangent of 0.5 and a view
    // 1000 px high it is 0.1, so wanted is 0.075 unless the component's own data is coarser. A
    // relief cell of 0.1 passes the 0.8 test below, a cell of 0.09 does not.
    const double pixel = 2 * d * std::tan(camera.fieldOfView / 2) / viewHeight;
    const double wanted = std::max(detail, 0.75 * pixel);
    if (!(wanted <= 0.8 * relief.cell)) continue;
    if (box.minX <= box.maxX && box.minY <= box.maxY) {
      out.rect.minX = std::min(out.rect.minX, box.minX);
      out.rect.minY = std::min(out.rect.minY, box.minY);
      out.rect.maxX = std::max(out.rect.maxX, box.maxX);
      out.rect.maxY = std::max(out.rect.maxY, box.maxY);
    }
    // The finest cell asked for applies to the whole rectangle. With no component counted it stays
    // infinite, which closeUpGrid rejects.
    out.wantedCell = std::min(out.wantedCell, wanted);
  }
  return out;
}

CloseUpGrid closeUpGrid(const Rect& rect, double wantedCell, Vec2 gridOrigin, double gridCell,
                        std::int64_t gridWidth, std::int64_t gridHeight, std::int64_t budget) {
  CloseUpGrid g;
  if (!finite(rect.minX) || !finite(rect.minY) || !finite(rect.maxX) || !finite(rect.maxY) ||
      rect.maxX < rect.minX || rect.maxY < rect.minY)
    return g;
  if (!finite(wantedCell) || !(wantedCell > 0) || !finite(gridCell) || !(gridCell > 0) ||
      !finite(gridOrigin.x) || !finite(gridOrigin.y) || gridWidth <= 0 || gridHeight <= 0)
    return g;
  // Cell indices as doubles first: the conversion is only made once they are in range.
  const auto cellIndex = [](double v, double limit) {
    return static_cast<std::int64_t>(std::clamp(v, 0.0, limit));
  };
  const auto w = static_cast<double>(gridWidth), h = static_cast<double>(gridHeight);
  // One world unit is added on each side, then the bounds grow to whole coarse cells. With origin
  // 0, cell 0.5 and a rectangle from 3.2 to 5.1, fx0 is floor(4.4) = 4 and fx1 is ceil(12.2) = 13.
  const double fx0 = std::floor((rect.minX - 1 - gridOrigin.x) / gridCell);
  const double fy0 = std::floor((rect.minY - 1 - gridOrigin.y) / gridCell);
  const double fx1 = std::ceil((rect.maxX + 1 - gridOrigin.x) / gridCell);
  const double fy1 = std::ceil((rect.maxY + 1 - gridOrigin.y) / gridCell);
  if (!finite(fx0) || !finite(fy0) || !finite(fx1) || !finite(fy1)) return g;
  const std::int64_t x0 = cellIndex(fx0, w), y0 = cellIndex(fy0, h);
  const std::int64_t x1 = cellIndex(fx1, w), y1 = cellIndex(fy1, h);
  // After clamping, a rectangle wholly beside the coarse grid has both ends on the same border and
  // leaves no cells.
  if (x1 <= x0 || y1 <= y0) return g;
  // Rounding down keeps the close-up cell from being finer than wanted, save for the least level
  // of 1. A coarse cell of 0.5 and a wanted 0.1 give floor(2.32) = 2, so a cell of 0.125. The 1e-9
  // keeps an exact power of two from losing a level to rounding.
  const double ratio = std::floor(std::log2(gridCell / wantedCell) + 1e-9);
  std::int64_t level = ratio >= static_cast<double>(kMaxCloseUpLevel)
                           ? kMaxCloseUpLevel
                           : std::max<std::int64_t>(1, cellIndex(ratio, 1e9));
  const auto cells =
      static_cast<unsigned __int128>(x1 - x0) * static_cast<unsigned __int128>(y1 - y0);
  // Each level multiplies the cell count by 4, so levels are given up until the total fits. With
  // 300 by 200 coarse cells and a budget of 4000000, level 3 makes 3840000 cells and is kept,
  // while level 4 would make 15360000.
  while (level > 0 &&
         (cells << (2 * level)) > static_cast<unsigned __int128>(std::max<std::int64_t>(budget, 0)))
    --level;
  if (level == 0) return g;
  g.valid = true;
  g.cols = (x1 - x0) << level;
  g.rows = (y1 - y0) << level;
  g.x0 = x0;
  g.y0 = y0;
  g.x1 = x1;
  g.y1 = y1;
  g.level = level;
  g.origin = {static_cast<double>(x0) * gridCell + gridOrigin.x,
              static_cast<double>(y0) * gridCell + gridOrigin.y};
  g.cell = gridCell / static_cast<double>(std::int64_t{1} << level);
  return g;
}

// Releases the GPU resources before letting the surface go. The next update then builds without
// the quiet time, which applies just while a surface exists.
void clearReliefCloseUp(AppState& app) {
  ReliefCloseUpState& c = app.reliefCloseUp;
  if (c.surface) releaseSurfaceGpu(*c.surface);
  c.surface = nullptr;
  c.shown = false;
  c.key.clear();
}

void updateReliefCloseUp(AppState& app, double viewHeight) {
  ReliefCloseUpState& c = app.reliefCloseUp;
  // Stays false until the surface is known to be current, so an early return leaves no outdated
  // close-up on screen. The surface itself is kept for reuse.
  c.shown = false;
  const ReliefRef relief = app.relief;
  if (!relief || isEmptyRelief(*relief) || !app.view3D.reliefSurface ||
      app.reliefHighlight.fitModelMode)
    return;
  const CloseUpRegion region = closeUpRegion(app, viewHeight);
  const CloseUpGrid g =
      closeUpGrid(region.rect, region.wantedCell, {relief->ox, relief->oy}, relief->cell,
                  relief->width, relief->height, kCloseUpCellBudget);
  if (!g.valid) return;
  const std::string key = std::to_string(relief->generation) + ":" + std::to_string(g.x0) + "," +
                          std::to_string(g.y0) + "," + std::to_string(g.x1) + "," +
                          std::to_string(g.y1) + ":" + std::to_string(g.level) + ":" +
                          reliefHighlightKey(app);
  if (key != c.key || !c.surface) {
    // While a drag keeps changing the relief the rebuild is put off and the close-up stays hidden.
    // A drag that has not changed the generation falls through to the tests below.
    if (reliefEditingDrag(app) && relief->generation != c.generation) {
      c.deferred = true;
      return;
    }
    // After a put-off drag changedAt becomes 0, so the wait is not counted from now and normally
    // has already run out. Another change of generation starts the wait afresh.
    if (c.deferred) {
      c.deferred = false;
      c.generation = relief->generation;
      c.changedAt = 0;
    } else if (relief->generation != c.generation) {
      c.generation = relief->generation;
      c.changedAt = nowMs();
    }
    // Asks for another frame so that the wait ends without user input. With changes at 1000 and
    // 1200 ms the rebuild comes at 1450 ms or later. A camera move alone does not restart the
    // wait.
    if (c.surface && nowMs() - c.changedAt < kCloseUpQuietMs) {
      app.redrawRequest = true;
      return;
    }
    const Rect rect{g.origin.x, g.origin.y, g.origin.x + static_cast<double>(g.cols) * g.cell,
                    g.origin.y + static_cast<double>(g.rows) * g.cell};
    const std::vector<EvalNode> parts =
        freezeComponentsInRect(*relief, rect, selectedComponentIds(app));
    const EvalGrid composed = renderEvalNodes(parts, g.origin, g.cell, g.cols, g.rows);
    // A surface of equal size is reused by moving its origin and cell; another size needs a new
    // object.
    if (!c.surface || c.surface->cols != g.cols || c.surface->rows != g.rows) {
      if (c.surface) releaseSurfaceGpu(*c.surface);
      c.surface = nullptr;
      c.surface = newHeightFieldSurface(g.cols, g.rows, g.origin, g.cell);
    }
    HeightFieldSurfaceObject& s = *c.surface;
    s.originX = g.origin.x;
    s.originY = g.origin.y;
    s.cell = g.cell;
    uploadHeights(s, composed.grid->data);
    std::vector<std::uint8_t> colours(composed.selection.size() * 4);
    for (std::size_t i = 0; i < composed.selection.size(); ++i) {
      const std::uint8_t(&from)[4] =
          composed.selection[i] != 0 ? kHighlightSelected : kHighlightMaterial;
      std::copy(from, from + 4, colours.begin() + static_cast<std::ptrdiff_t>(i * 4));
    }
    uploadColors(s, colours);
    c.key = key;
    ++c.rebuilds;
  }
  // The key holds no height offset, so it is copied on each shown frame to follow the main
  // surface.
  c.surface->zOffset = app.view3D.reliefSurface->zOffset;
  c.shown = true;
  // Bounds 1.5 close-up cells inside the grid's edges: with origin 0, cell 0.1 and 100 columns, x
  // runs from 0.15 to 9.85.
  c.innerMin = {g.origin.x + 1.5 * g.cell, g.origin.y + 1.5 * g.cell};
  c.innerMax = {g.origin.x + (static_cast<double>(g.cols) - 1.5) * g.cell,
                g.origin.y + (static_cast<double>(g.rows) - 1.5) * g.cell};
}

// The limit per call spreads a long replay over frames. From 0 drawn to a target of 10000 the
// calls reach 4000, 8000 and 10000, and the third returns true.
bool advanceSimTo(StockSimObject& sim, std::int64_t target) {
  if (sim.drawnCount > target) restartStockSim(sim);
  const std::int64_t left = target - sim.drawnCount;
  if (left > 0) advanceStockSim(sim, std::min(left, kCloseUpMovesPerFrame));
  return sim.drawnCount == target;
}

void clearSimCloseUps(AppState& app) {
  StockCloseUpState& c = app.stockCloseUp;
  for (std::shared_ptr<StockSimObject>* sim : {&c.shown, &c.pending}) {
    if (*sim) releaseStockSimGpu(**sim);
    sim->reset();
  }
  // The keys must be emptied along with the objects: updateStockCloseUp takes a matching key as
  // proof that the object exists and dereferences it.
  c.key.clear();
  c.pendingKey.clear();
  c.visible = false;
}

void updateStockCloseUp(AppState& app, double viewHeight) {
  StockCloseUpState& c = app.stockCloseUp;
  c.visible = false;
  StockSimObject* sim = app.simulation.stock.get();
  if (!sim || sim->flipIndex >= 0) return;
  const bool finishing = std::ranges::any_of(
      app.simulation.toolpaths, [](const auto& t) { return t && t->opKind == "3D Finishing"; });
  // Only while the preview plays on its own: no seek, no single step, no move drawn in part.
  if (!finishing || app.view3D.simSeekRequest || app.simulation.stepping ||
      app.view3D.simPartialIndex >= 0)
    return;
  const CloseUpRegion region = closeUpRegion(app, viewHeight);
  const CloseUpGrid g = closeUpGrid(region.rect, region.wantedCell, sim->origin, sim->cell,
                                    sim->cols, sim->rows, kCloseUpCellBudget);
  if (!g.valid || (g.cols < 64 && g.rows < 64)) return;
  char identity[32];
  std::snprintf(identity, sizeof identity, "%p", static_cast<const void*>(sim));
  // The address tells this stock from another with equal counts. The number of moves drawn is left
  // out on purpose of reuse: advanceSimTo follows it without a new patch.
  const std::string key = std::string(identity) + ":" + std::to_string(sim->groups.size()) + ":" +
                          std::to_string(simMoveCount(*sim)) + ":" + std::to_string(sim->skin) +
                          "|" + std::to_string(g.x0) + "," + std::to_string(g.y0) + "," +
                          std::to_string(g.x1) + "," + std::to_string(g.y1) + ":" +
                          std::to_string(g.level);
  if ((!c.key.empty() && c.key != key) || (!c.pendingKey.empty() && c.pendingKey != key))
    clearSimCloseUps(app);
  const Vec2 innerMin{g.origin.x + 1.5 * g.cell, g.origin.y + 1.5 * g.cell};
  const Vec2 innerMax{g.origin.x + (static_cast<double>(g.cols) - 1.5) * g.cell,
                      g.origin.y + (static_cast<double>(g.rows) - 1.5) * g.cell};
  if (key != c.key) {
    if (key != c.pendingKey) {
      if (c.pending) releaseStockSimGpu(*c.pending);
      c.pending = nullptr;
      c.pending = newStockSimPatch(*sim, g.origin, g.cols, g.rows, g.cell);
      c.pendingKey = key;
      c.pendingInnerMin = innerMin;
      c.pendingInnerMax = innerMax;
    }
    // The patch aims at the main stock's current move count, which can grow between frames, and
    // takes the shown place once it has reached that count exactly.
    if (!advanceSimTo(*c.pending, sim->drawnCount)) {
      app.redrawRequest = true;
      if (!c.shown) return;
    } else {
      if (c.shown) releaseStockSimGpu(*c.shown);
      c.shown = std::move(c.pending);
      c.pending = nullptr;
      c.key = key;
      c.innerMin = c.pendingInnerMin;
      c.innerMax = c.pendingInnerMax;
      c.pendingKey.clear();
    }
  }
  if (!c.shown) return;
  c.shown->showToolpathColours = sim->showToolpathColours;
  // Visible just when both stocks have drawn the same number of moves; otherwise the fine area
  // would show another stage of the cut than the stock around it.
  if (advanceSimTo(*c.shown, sim->drawnCount))
    c.visible = true;
  else
    app.redrawRequest = true;
}

void updateCloseUps(AppState& app, double viewHeight) {
  // Hiding clears the flags but keeps objects and keys, so coming back to a view needs no rebuild
  // while the key still matches.
  if (app.view.activeView == kMachineView) {
    app.reliefCloseUp.shown = false;
    app.stockCloseUp.visible = false;
    return;
  }
  if (previewShows(app)) {
    app.reliefCloseUp.shown = false;
    updateStockCloseUp(app, viewHeight);
    return;
  }
  app.stockCloseUp.visible = false;
  updateReliefCloseUp(app, viewHeight);
}

}  // namespace torlen
