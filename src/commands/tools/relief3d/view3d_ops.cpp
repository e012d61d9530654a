/*
 * Answers the 3D view's questions about sides, meshes, boxes and heights, and applies its live
 * drags to components and model tabs. Meshes of toolpaths outside the document are cached in the
 * application state and dropped once their toolpath is gone, while those of document toolpaths
 * come from the command state. Both kinds of drag work from values stored at the press rather than
 * from the previous frame, so repeated calls don't accumulate error. Component moves touch just
 * the affected cells; tab edits end in setModelTabZ, which cuts and rounds the range.
 */
#include "commands/tools/relief3d/view3d_ops.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "commands/components/components.h"
#include "commands/edit/edit.h"
#include "commands/end_tool.h"
#include "commands/objects.h"
#include "commands/toolpaths/toolpath_preview.h"
#include "commands/tools/relief3d/highlight.h"
#include "document/document.h"
#include "document/stock.h"
#include "relief/compose.h"
#include "relief/edit/edit.h"
#include "relief/relief.h"
#include "simulation/stock/stock_sim.h"
#include "state/app_state.h"
#include "state/units/units.h"
#include "toolpaths/toolpath.h"

namespace torlen {

// The weak pointer lets the toolpath die while its mesh is cached. The raw key is for comparison
// only and must not be dereferenced; it is meaningful while the weak pointer has not expired.
struct CachedMesh {
  std::weak_ptr<Toolpath> toolpath;
  const Toolpath* key = nullptr;
  std::shared_ptr<SweptToolMesh> mesh;
};

// The meshes of toolpaths outside the document, held by the application state.
struct ToolpathMeshCache {
  std::vector<CachedMesh> entries;
};

namespace {

std::vector<CachedMesh>& meshCache(AppState& app) {
  if (!app.gpuCaches.toolpathMeshes)
    app.gpuCaches.toolpathMeshes = std::make_shared<ToolpathMeshCache>();
  return app.gpuCaches.toolpathMeshes->entries;
}

std::shared_ptr<SweptToolMesh> buildMesh(AppState& app, const Toolpath& toolpath) {
  return sweptToolMesh(app, toolpath);
}

// A seam tests set to watch the builds, not application state.
ToolpathMeshBuilder& meshBuilder() {
  static ToolpathMeshBuilder builder = buildMesh;
  return builder;
}

// Rounds to one decimal, so 2.34 becomes 2.3.
double round01(double v) { return std::round(v * 10) / 10; }

}  // namespace

void setToolpathMeshBuilder(ToolpathMeshBuilder builder) {
  meshBuilder() = builder ? builder : buildMesh;
}

int viewedSide(const AppState& app) {
  const int side =
      app.doc ? static_cast<int>(std::clamp<std::int64_t>(app.doc->activeSide, 0, 1)) : 0;
  const StockSimObject* sim = app.simulation.stock.get();
  // With activeSide 0, a shown simulation that has a flip ahead of it gives 1; once flipped is set
  // the answer is 0 again.
  if (sim && app.simulation.shown && sim->flipIndex >= 0 && !sim->flipped) return 1 - side;
  return side;
}

std::shared_ptr<SweptToolMesh> toolpathMeshFor(AppState& app,
                                               const std::shared_ptr<Toolpath>& toolpath) {
  // Entries whose toolpath is gone are dropped, and their meshes freed, at every call.
  std::vector<CachedMesh>& cache = meshCache(app);
  // This must run before the lookup by address below, or a new toolpath placed at a freed address
  // could be given the old one's mesh.
  std::erase_if(cache, [](const CachedMesh& e) { return e.toolpath.expired(); });
  if (!toolpath) return nullptr;
  if (app.doc) {
    const std::vector<ToolpathPtr>& list = app.doc->toolpaths;
    const auto at = std::find(list.begin(), list.end(), toolpath);
    if (at != list.end()) {
      const auto i = static_cast<std::size_t>(at - list.begin());
      const auto& meshes = app.command.toolpathMeshes;
      // Document meshes are matched by position in the toolpath list. An index past the end of the
      // mesh list gives none; nothing is built here for a document toolpath.
      return i < meshes.size() ? meshes[i] : nullptr;
    }
  }
  for (const CachedMesh& e : cache)
    if (e.key == toolpath.get()) return e.mesh;
  // A null result from the builder is stored as well, so a toolpath without a mesh is not built
  // again at every call.
  cache.push_back({toolpath, toolpath.get(), meshBuilder()(app, *toolpath)});
  return cache.back().mesh;
}

std::size_t cachedToolpathMeshes(AppState& app) { return meshCache(app).size(); }

// Swapping with an empty vector frees the entries' storage too, which clear() would keep.
void releaseToolpathMeshCache(AppState& app) { std::vector<CachedMesh>().swap(meshCache(app)); }

ComponentDragBox componentDragBox3D(AppState& app) {
  const ComponentDrag& d = app.componentDrag;
  ComponentDragBox out;
  // Handles 8 to 10 take the box from the components as they are now. Without a valid one, 10
  // falls back to the box stored in the drag, and 8 and 9 go on to the scaled box below.
  if (d.handle >= 8 && d.handle <= 10) {
    ComponentBox live;
    computeComponentBox(app, live);
    if (live.valid) {
      out.min = {live.minX, live.minY};
      out.max = {live.maxX, live.maxY};
      out.zMin = live.zMin;
      out.zMax = live.zMax;
      return out;
    }
    if (d.handle == 10) {
      out.min = {d.box.minX, d.box.minY};
      out.max = {d.box.maxX, d.box.maxY};
      out.zMin = d.zMin;
      out.zMax = d.zMax;
      return out;
    }
  }
  // Scaling keeps the anchor fixed: with anchor 10 and scale 2, x 30 maps to 50. A scale of -1
  // maps it to -10, past the anchor, which is why the corners are sorted afterwards.
  const auto mapX = [&](double x) { return d.anchor.x + (x - d.anchor.x) * d.scaleX; };
  const auto mapY = [&](double y) { return d.anchor.y + (y - d.anchor.y) * d.scaleY; };
  const double x0 = mapX(d.box.minX), x1 = mapX(d.box.maxX);
  const double y0 = mapY(d.box.minY), y1 = mapY(d.box.maxY);
  out.min = {std::min(x0, x1), std::min(y0, y1)};
  out.max = {std::max(x0, x1), std::max(y0, y1)};
  out.zMin = d.zMin;
  out.zMax = d.zMin + (d.zMax - d.zMin) * d.heightFactor;
  return out;
}

double selectedBaseHeight(AppState& app) {
  if (!app.relief) return 0;
  double best = 0;
  for (const std::int64_t id : selectedComponentIds(app))
    if (const ComponentRef c = findComponent(*app.relief, id)) best = std::max(best, c->baseHeight);
  return best;
}

void moveComponentsLive(AppState& app, std::int64_t dx, std::int64_t dy) {
  if (!app.relief) return;
  Relief& relief = *app.relief;
  bool moved = false;
  // x1 below x0 stands for a rectangle that is still empty; the first bounds united replace it.
  std::int64_t x0 = 0, y0 = 0, x1 = -1, y1 = -1;
  // The component's covered cells on the relief (its bounds are in its own cells).
  const auto unite = [&](const Component& c) {
    const CellBounds b = componentCellBounds(c);
    if (!b.nonEmpty) return;
    const std::int64_t bx0 = b.x0 + c.cellX, by0 = b.y0 + c.cellY;
    const std::int64_t bx1 = b.x1 + c.cellX, by1 = b.y1 + c.cellY;
    if (x1 < x0) {
      x0 = bx0, y0 = by0, x1 = bx1, y1 = by1;
      return;
    }
    x0 = std::min(x0, bx0), y0 = std::min(y0, by0);
    x1 = std::max(x1, bx1), y1 = std::max(y1, by1);
  };
  for (const ComponentDragStart& start : app.pointer.componentDragStarts) {
    const ComponentRef c = findComponent(relief, start.componentId);
    if (!c || !c->field) continue;
    std::int64_t nx = 0, ny = 0;
    // A target cell that would overflow leaves that component where it is, while the others still
    // move.
    if (__builtin_add_overflow(start.cellX, dx, &nx) ||
        __builtin_add_overflow(start.cellY, dy, &ny))
      continue;
    if (nx == c->cellX && ny == c->cellY) continue;
    // The bounds are taken both before and after the shift: the cells left behind need recomposing
    // as much as those reached, or the old shape would stay visible.
    unite(*c);
    shiftComponent(*c, nx - c->cellX, ny - c->cellY);
    unite(*c);
    moved = true;
  }
  if (!moved) return;
  x0 = std::max<std::int64_t>(x0, 0), y0 = std::max<std::int64_t>(y0, 0);
  x1 = std::min(x1, relief.width - 1), y1 = std::min(y1, relief.height - 1);
  // Components moved wholly outside the relief keep their new cells, but there is nothing to
  // recompose or paint.
  if (x1 < x0 || y1 < y0) return;
  recomposeRegion(relief, x0, y0, x1, y1);
  addReliefDirtyRect(app, x0, y0, x1, y1);
  paintReliefHighlight(app, x0, y0, x1, y1);
  // The moved area has just been painted, so the key is brought up to date; otherwise the move
  // would look like a change that calls for a full repaint.
  app.reliefHighlight.key = reliefHighlightKey(app);
  app.redrawRequest = true;
}

std::pair<double, double> tabHeightBase(AppState& app) {
  if (!app.doc) return {0, 0};
  const std::int64_t side = app.doc->activeSide;
  const std::vector<ModelTab>& tabs = app.doc->modelTabs;
  const std::int64_t i = app.componentSelection.selectedModelTab;
  // The selected tab comes first, then the first tab on the active sheet, then the stock top when
  // there is neither.
  if (i >= 0 && static_cast<std::size_t>(i) < tabs.size())
    return modelTabZRange(app, tabs[static_cast<std::size_t>(i)], side, false);
  for (const ModelTab& tab : tabs)
    if (tab.sheet == app.doc->activeSheet) return modelTabZRange(app, tab, side, false);
  return {currentStockTopZ(app), 0};
}

void setModelTabZ(AppState& app, std::int64_t index, std::int64_t side, double z1, double z2) {
  if (!app.doc || index < 0 || static_cast<std::size_t>(index) >= app.doc->modelTabs.size()) return;
  if (!std::isfinite(z1) || !std::isfinite(z2)) return;
  const JobSetup& job = app.doc->job;
  const double bottom = stockBottomZ(job), top = stockTopZ(job);
  // The two heights may come in either order. With stock from 0 to 20, z 14 and 5 give lo 5 and hi
  // 14.
  const double lo = std::max(std::min(z1, z2), bottom), hi = std::min(std::max(z1, z2), top);
  ModelTab& tab = app.doc->modelTabs[static_cast<std::size_t>(index)];
  // Thickness is held at 0.2 or more, even when the range lies outside the stock and hi ends up
  // below lo.
  tab.thickness = std::max(0.2, round01(hi - lo));
  // The top is a depth from the face being worked. For stock 0 to 20 and a range of 5 to 14 it is
  // 6 from above, or 5 from below on side 1 of a double-sided job.
  tab.top = round01(side == 1 && job.doubleSided ? lo - bottom : top - hi);
  tab.hasTop = true;
  app.doc->changed = true;
  markDocumentChanged(app);
}

void dragModelTabHeight(AppState& app, std::int64_t index, double dz) {
  if (!app.doc) return;
  // dz counts from the press, and the opposite end stays put at least 0.2 away: with b 2, t 5 and
  // dz -4, the top stops at 2.2 instead of passing the bottom.
  const double b = app.tabHeightDrag.startBottom, t = app.tabHeightDrag.startTop;
  if (app.componentSelection.tabHandle == 8)
    setModelTabZ(app, index, app.doc->activeSide, b, std::max(b + 0.2, t + dz));
  else
    setModelTabZ(app, index, app.doc->activeSide, std::min(b + dz, t - 0.2), t);
}

}  // namespace torlen
