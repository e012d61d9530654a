/*
 * Finds the rectangle and name that the Align, Scale and Size pages show as their reference.
 * referenceTarget picks a component or an object from the selection, outlineOf turns it into an
 * outline, and aligning to the stock bypasses both. Component rectangles come from cell bounds
 * scaled to world mm, either of the whole component or of its cells with height. Content bounds
 * need a scan of the grid, so they go through a small cache held in the app state, which
 * cachedComponentRect shares.
 */
#include <algorithm>
#include <deque>

#include "commands/objects.h"
#include "commands/tools/markers/markers.h"
#include "document/object_query.h"
#include "document/selection.h"
#include "document/stock.h"
#include "state/app_state.h"

namespace torlen {

// The rectangles worked out last, by component, relief generation and grid; at most 8 of each
// kind, the oldest dropped first. UI thread only.
struct ComponentRectCacheEntry {
  std::int64_t componentId = 0;
  std::int64_t generation = 0;
  // Only compared, never read through, so it may outlive the grid it points to.
  const HeightGrid* grid = nullptr;
  bool content = false;
  Rect rect;
};
// Stands outside the unnamed namespace because the app state holds a shared_ptr to this type.
struct ComponentRectCache {
  std::deque<ComponentRectCacheEntry> entries;
};

namespace {

// The world rectangle of cells x0..x1, y0..y1 of the component's grid.
Rect cellRect(const Relief& relief, const Component& c, const CellBounds& b) {
  if (!b.nonEmpty) return emptyRect();
  const double cell = relief.cell;
  // Cell indices count within the component's own grid, so its offset in the relief is added
  // first. With cell 0.5, ox 10, cellX 4 and cells 2 to 5, x runs from 13 to 15; the last cell is
  // inclusive, hence the + 1 below.
  const Vec2 min{static_cast<double>(b.x0 + c.cellX) * cell + relief.ox,
                 static_cast<double>(b.y0 + c.cellY) * cell + relief.oy};
  return {min.x, min.y, min.x + static_cast<double>(b.x1 - b.x0 + 1) * cell,
          min.y + static_cast<double>(b.y1 - b.y0 + 1) * cell};
}

// The bounds of the cells that hold a height other than 0 (a NaN counts), inside the mask.
CellBounds contentBounds(const Component& c) {
  CellBounds b;
  const HeightGrid& grid = *c.field;
  // A mask of a different size than the grid is ignored, and then all cells count.
  const bool masked = c.mask.size() == grid.data.size();
  std::int64_t x0 = grid.w, x1 = -1, y0 = -1, y1 = -1;
  for (std::int64_t y = 0; y < grid.h; ++y) {
    const std::size_t row = static_cast<std::size_t>(y * grid.w);
    const float* h = grid.data.data() + row;
    const std::uint8_t* m = masked ? c.mask.data() + row : nullptr;
    std::int64_t first = -1, last = -1;
    for (std::int64_t x = 0; x < grid.w; ++x)
      if (h[x] != 0 && (!m || m[x] != 0)) {
        first = x;
        break;
      }
    if (first < 0) continue;
    // Searching inward from the right skips the middle of the row: for 0 0 3 0 5 0 first is 2 and
    // last is 4. The search ends at first at the latest, so last is always set.
    for (std::int64_t x = grid.w - 1; x >= first; --x)
      if (h[x] != 0 && (!m || m[x] != 0)) {
        last = x;
        break;
      }
    if (y0 < 0) y0 = y;
    y1 = y;
    x0 = std::min(x0, first);
    x1 = std::max(x1, last);
  }
  // y0 still at -1 means no row held a height, and the default bounds go back.
  if (y0 >= 0) b = {true, x0, y0, x1, y1};
  return b;
}

Rect cachedRect(AppState& app, const Component& c, bool content) {
  if (!app.relief || !c.field) return emptyRect();
  const Relief& relief = *app.relief;
  std::shared_ptr<ComponentRectCache>& cache = app.command.componentRects;
  if (!cache) cache = std::make_shared<ComponentRectCache>();
  std::deque<ComponentRectCacheEntry>& rects = cache->entries;
  // A new relief generation or a replaced grid misses here; outdated entries are not removed at
  // once but drop out as newer ones arrive.
  for (const ComponentRectCacheEntry& e : rects)
    if (e.content == content && e.componentId == c.id && e.generation == relief.generation &&
        e.grid == c.field.get())
      return e.rect;
  Rect rect;
  if (content) {
    const CellBounds b = contentBounds(c);
    // A completely flat component falls back to its cell bounds, so it still has a rectangle to
    // show.
    rect = b.nonEmpty ? cellRect(relief, c, b) : componentRect(app, c);
  } else {
    rect = componentRect(app, c);
  }
  const auto sameKind = [&](const ComponentRectCacheEntry& e) { return e.content == content; };
  // New entries go to the back, so the first of a kind is its oldest. Counting per kind keeps
  // content rectangles from pushing out the others.
  if (std::ranges::count_if(rects, sameKind) > 7)
    rects.erase(std::ranges::find_if(rects, sameKind));
  rects.push_back({c.id, relief.generation, c.field.get(), content, rect});
  return rect;
}

bool isSelectedComponent(const AppState& app, std::int64_t id) {
  const std::vector<std::int64_t> ids = selectedComponentIds(app);
  return std::ranges::find(ids, id) != ids.end();
}

ReferenceOutline outlineOf(AppState& app, bool componentPage, bool content) {
  ReferenceOutline out;
  const auto [object, component] = referenceTarget(app, componentPage);
  if (component) {
    // The content choice matters for components only; an object gives its bounds either way.
    out.rect = content ? componentContentRect(app, *component) : componentRect(app, *component);
    out.name = component->name;
    out.componentId = component->id;
  } else if (object) {
    out.rect = objectBounds(*object);
    out.name = object->name;
    out.objectId = object->id;
  }
  return out;
}

}  // namespace

Rect componentRect(AppState& app, const Component& component) {
  if (!app.relief) return emptyRect();
  return cellRect(*app.relief, component, componentCellBounds(component));
}

Rect componentContentRect(AppState& app, const Component& component) {
  return cachedRect(app, component, true);
}

Rect cachedComponentRect(AppState& app, const Component& component) {
  return cachedRect(app, component, false);
}

std::pair<std::shared_ptr<DocObject>, std::shared_ptr<Component>> referenceTarget(
    AppState& app, bool componentPage) {
  std::shared_ptr<Component> c;
  std::shared_ptr<DocObject> o;
  if (!app.doc) return {};
  const std::vector<std::int64_t> components = selectedComponentIds(app);
  // Without a primary component the last of the selected ids takes its place.
  const std::int64_t lastComponent = app.componentSelection.primary != 0
                                         ? app.componentSelection.primary
                                         : (components.empty() ? 0 : components.back());
  // The primary id is checked against the selection, as it may name a component that is no longer
  // selected.
  if (app.relief && lastComponent != 0 && isSelectedComponent(app, lastComponent))
    c = findComponent(*app.relief, lastComponent);
  if (const std::int64_t id = lastSelectedId(*app.doc); id != 0) {
    o = objectById(*app.doc, id);
    if (o && !o->selected) o = nullptr;
  }
  if (c) {
    // A component selected alone would be its own reference. The empty result is final here: a
    // selected object is not tried instead.
    if (componentPage && components.size() < 2) return {};
    return {nullptr, c};
  }
  if (o) {
    // On the component page one object is enough, as the components are measured against it; on
    // the object page it takes a second selected object.
    if (componentPage || selectedObjects(*app.doc).size() >= 2) return {o, nullptr};
  }
  return {};
}

ReferenceOutline alignReferenceOutline(AppState& app, bool componentPage) {
  // Aligning to the stock needs no selection; the name stays empty and both ids 0.
  if (app.doc && app.transform.alignTo == 0) {
    ReferenceOutline out;
    out.rect = stockRect(app.doc->job);
    return out;
  }
  return outlineOf(app, componentPage, false);
}

// Sizes go by the cells with height, so flat margins around a shape do not count.
ReferenceOutline sizeReferenceOutline(AppState& app, bool componentPage) {
  return outlineOf(app, componentPage, true);
}

}  // namespace torlen
