/*
 * Finds the relief component under a point, measures component heights and the selection's Z
 * range, and prepares the dragging of components. beginComponentDrag records the box, the anchor
 * and each component's starting values in app.componentDrag; scaleFactorsForHandle then turns
 * pointer positions into factors from that record, so it needs a drag begun before it. The Z range
 * is cached under a text key, because composing the relief and measuring it again would be
 * repeated work. The page tests decide whether a pick on the canvas changes the panel shown.
 */
#include <algorithm>
#include <cmath>
#include <string>

#include "base/constants.h"
#include "commands/components/components.h"
#include "commands/edit/edit.h"
#include "commands/objects.h"
#include "commands/tools/pick/pick.h"
#include "document/stock.h"
#include "geometry/core/float_text.h"
#include "relief/compose.h"
#include "relief/edit/edit.h"
#include "state/app_state.h"

namespace torlen {

namespace {

// Takes indices relative to the component's own grid, with the mask stored row by row. An empty
// mask means that every cell of the grid belongs to the component.
bool gridHasCell(const Component& c, std::int64_t i, std::int64_t j) {
  const HeightGrid& g = *c.field;
  if (i < 0 || j < 0 || i >= g.w || j >= g.h) return false;
  return c.mask.empty() || c.mask[static_cast<std::size_t>(j * g.w + i)] != 0;
}

// NaN fails the comparison too and becomes 0.
double positiveHeight(double h) { return h > 0 ? h : 0; }

// The leaf and group heights of componentHeights, with the twin's kept apart.
std::pair<double, double> heightWalk(AppState& app, const Component& c) {
  const double own = positiveHeight(componentZRange(*app.relief, c).span);
  if (hasChildren(c)) {
    double tallest = own;
    // Every descendant measured from this group's base.
    std::vector<const Component*> stack;
    // Plain pointers into the tree: the children must not change during the walk.
    for (const ComponentRef& child : c.children) stack.push_back(child.get());
    while (!stack.empty()) {
      const Component* d = stack.back();
      stack.pop_back();
      const std::pair<double, double> h = heightWalk(app, *d);
      // A child 3 high with a twin of 1, based 2 above the group, reaches 3 + 1 + 2 = 6.
      tallest = std::max(tallest, h.first + h.second + (d->baseHeight - c.baseHeight));
      for (const ComponentRef& child : d->children) stack.push_back(child.get());
    }
    // The twins of the descendants are already part of tallest, so the second value stays 0 and a
    // sum does not count them twice.
    return {tallest, 0};
  }
  const LinkedComponent twin = linkedComponent(app, c);
  if (!twin.twin || !twin.relief) return {own, 0};
  return {own, positiveHeight(componentZRange(*twin.relief, *twin.twin).span)};
}

struct ZRangeCache {
  std::string key;
  bool valid = false;
  ZRange range;
};

// UI thread only, like the relief it describes: a cache of the component's own heights, not
// application state.
ZRangeCache& zRangeCache() {
  static ZRangeCache cache;
  return cache;
}

// Holds the inputs the cached range is checked against. The separators keep ids apart, so that 12
// and the pair 1, 2 give different keys, and an id no longer found adds only its number. Anything
// new that affects the range without advancing the generation has to be added here.
std::string zRangeKey(AppState& app) {
  const Relief& relief = *app.relief;
  std::string key = std::to_string(relief.generation) + ":" + formatFloat(relief.modelTop) + ":" +
                    formatFloat(stockTopZ(app.doc->job)) + "|";
  for (const std::int64_t id : app.componentSelection.ids) {
    key += std::to_string(id);
    // A moved or rescaled component keeps the generation until the next composition.
    if (const ComponentRef c = findComponent(relief, id)) {
      key += "," + std::to_string(c->cellX) + "," + std::to_string(c->cellY) + "," +
             formatFloat(c->zScale) + "," + formatFloat(c->baseHeight);
    }
    key += ";";
  }
  return key;
}

bool sizePageOnComponents(const AppState& app) {
  const FeatureKey page = app.dock.activeFeature;
  return (page == fkScale || page == fkCompSize) && app.drawingForms.scaleTo == 1;
}

bool anyOf(std::int64_t v, std::initializer_list<std::int64_t> list) {
  return std::find(list.begin(), list.end(), v) != list.end();
}

// The dragged component and its descendants that have a twin on the other side.
void collectTwins(AppState& app, const Component& c, std::vector<ComponentTwinBase>& out) {
  const LinkedComponent twin = linkedComponent(app, c);
  // The twin's base height is noted as it is now, at the start of the drag.
  if (twin.twin) out.push_back({c.id, twin.twin->id, twin.twin->baseHeight});
  for (const ComponentRef& child : c.children)
    if (child) collectTwins(app, *child, out);
}

}  // namespace

// Walks the top-level list from its end, so of overlapping components the last one wins. With cell
// 0.5 and origin 0, x = 10.7 falls in cell 21, which is cell 1 of a component at cellX 20. A
// masked-out cell lets the search go on to the components below.
ComponentRef componentAt(AppState& app, Vec2 p) {
  if (!app.relief) return nullptr;
  const Relief& relief = *app.relief;
  // Also refuses a NaN cell size, before anything is divided by it.
  if (!(relief.cell > 0)) return nullptr;
  std::int64_t ci = 0, cj = 0;
  if (!floorCellIndex((p.x - relief.ox) / relief.cell, ci) ||
      !floorCellIndex((p.y - relief.oy) / relief.cell, cj))
    return nullptr;
  for (auto it = relief.components.rbegin(); it != relief.components.rend(); ++it) {
    const Component& c = **it;
    if (!c.visible || c.hidden || !c.field) continue;
    if (gridHasCell(c, ci - c.cellX, cj - c.cellY)) return *it;
  }
  return nullptr;
}

// heightWalk reads the relief unchecked, so it is tested here.
std::pair<double, double> componentHeightPair(AppState& app, const Component& c) {
  if (!app.relief) return {0, 0};
  return heightWalk(app, c);
}

double componentHeights(AppState& app, const Component& c) {
  const std::pair<double, double> h = componentHeightPair(app, c);
  return h.first + h.second;
}

ZRange selectedZRange(AppState& app) {
  if (!app.relief || app.componentSelection.ids.empty()) return {};
  ZRangeCache& cache = zRangeCache();
  // A dirty relief composes anew, which advances its generation: never answered from the cache.
  if (cache.valid && !app.relief->dirty && zRangeKey(app) == cache.key) return cache.range;
  Relief& relief = *app.relief;
  refreshRelief(relief);
  // The limits start crossed over: if no component has an extent they stay so, and the range comes
  // out invalid.
  double zMin = kInf, zMax = -kInf;
  for (const std::int64_t id : app.componentSelection.ids) {
    const ComponentRef c = findComponent(relief, id);
    if (!c) continue;
    const ComponentZExtent e = componentZExtent(relief, *c);
    if (!e.found) continue;
    zMin = std::min(zMin, e.low);
    zMax = std::max(zMax, e.high);
  }
  ZRange range;
  range.valid = zMin <= zMax;
  if (range.valid) {
    // Moves heights from the relief's own scale to the stock's: with modelTop 5 and the stock's
    // top at 0, d is -5 and 1 to 5 becomes -4 to 0.
    const double d = stockTopZ(app.doc->job) - relief.modelTop;
    range.zMin = zMin + d;
    // A flat selection still gets a thickness of 0.01, so the range has no zero height.
    range.zMax = std::max(zMax, zMin + 0.01) + d;
  }
  // The key is taken again: refreshing may have advanced the generation.
  cache.key = zRangeKey(app);
  cache.valid = true;
  cache.range = range;
  return range;
}

// x is the correction for the low end and y for the high end; added to the component box they give
// the selected range. Both are expected to be zero when either is invalid, which leaves the box's
// heights alone.
Vec2 selectedZRangeOffsets(AppState& app) {
  const ZRange range = selectedZRange(app);
  ComponentBox box;
  if (app.relief) computeComponentBox(app, box);
  if (!range.valid || !box.valid) return {};
  return {range.zMin - box.zMin, range.zMax - box.zMax};
}

bool isComponentTool(const AppState& app) {
  const FeatureKey page = app.dock.activeFeature;
  return page == fkAlign || page == fkCompAlign || page == fkCompCut || sizePageOnComponents(app);
}

bool keepsMixedSelection(const AppState& app) { return isComponentTool(app); }

// A component pick brings up panel 1 and any other pick panel 0. The first list of pages stays
// open for both kinds of pick, the second only when no component was picked.
void switchPanelOnPick(AppState& app, bool componentPicked) {
  if (!app.settings.switchTabOnPick) return;
  const std::int64_t page = app.dock.activeFeature;
  if (isToolpathFeature(page) || anyOf(page, {13, 28, 29, 44})) return;
  if ((page == fkScale || page == fkCompSize) && sizePageOnComponents(app)) return;
  if (componentPicked) {
    showPanel(app, 1);
    return;
  }
  if (anyOf(page, {18, 19, 35, 36, 40, 41, 42, 43, 44, 45, 46, 47, 53, 63})) return;
  showPanel(app, 0);
}

// Without a valid component box it returns before touching app.componentDrag, so an earlier drag
// record stays as it was. The new record is built aside and moved in whole at the end.
void beginComponentDrag(AppState& app, std::int64_t handle, Vec2 pointer, bool withVectors,
                        bool shift) {
  ComponentBox box3;
  if (app.relief) computeComponentBox(app, box3);
  if (!box3.valid) return;
  Rect box{box3.minX, box3.minY, box3.maxX, box3.maxY};
  if (withVectors) box = selectionWithComponentsBox(app);
  ComponentDrag drag;
  const std::array<Vec2, 8> points = boxHandlePoints(box);
  drag.handle = handle;
  drag.box = box;
  if (handle >= 0 && handle <= 7) {
    // The handles are numbered so that h and 7 - h face each other: 0 and 7, 1 and 6, 2 and 5, 3
    // and 4. The facing one stays put during scaling.
    drag.anchor = points[static_cast<std::size_t>(7 - handle)];
    drag.vectorsAlong = withVectors;
  } else {
    drag.anchor = {(box.minX + box.maxX) / 2, (box.minY + box.maxY) / 2};
    // Away from the scale handles, only handle 10 takes the vectors along.
    drag.vectorsAlong = handle == 10 && withVectors;
  }
  const Vec2 offsets = selectedZRangeOffsets(app);
  drag.zMin = box3.zMin + offsets.x;
  drag.zMax = box3.zMax + offsets.y;
  drag.pressPoint = pointer;
  if (drag.vectorsAlong) snapshotSelectedObjects(app);
  for (const ComponentRef& c : outermostComponents(app, app.componentSelection.ids)) {
    if (!c || !c->field) continue;
    ComponentDragItem item;
    item.id = c->id;
    item.grid = *c->field;
    item.mask = c->mask;
    item.cellX = c->cellX;
    item.cellY = c->cellY;
    item.zScale = c->zScale;
    item.level = componentZRange(*app.relief, *c).gap;
    item.baseHeight = c->baseHeight;
    item.cachedTop = c->cachedTop;
    const std::pair<double, double> heights = componentHeightPair(app, *c);
    item.heights[0] = heights.first;
    item.heights[1] = heights.second;
    item.cellBounds = componentCellBounds(*c);
    // The source is kept only while the component's cache is valid; otherwise the item's source
    // stays at its default.
    if (componentCacheValid(*c)) item.source = c->src;
    drag.items.push_back(std::move(item));
    if (handle == 8 || handle == 9) collectTwins(app, *c, drag.twins);
  }
  if (handle == 8 || handle == 9)
    drag.twinsFollow = !drag.twins.empty() && !shift && !drag.vectorsAlong;
  else
    drag.twinsFollow = drag.vectorsAlong;
  drag.previewStep = 1;
  drag.dragAsGroup = drag.vectorsAlong || drag.items.size() > 1;
  app.componentDrag = std::move(drag);
  // No undo step is pushed here; the flag leaves that for later, so a press alone records none.
  app.pointer.undoPending = true;
}

// A handle outside 0 to 7 is returned at once with the factors untouched. For a box from 0 to 10
// with the right side grabbed, a pointer at 15 gives 15 / 10 = 1.5, or (15 - 5) / 5 = 2 from the
// centre.
std::int64_t scaleFactorsForHandle(AppState& app, Vec2 pointer, bool keepProportions,
                                   bool fromCentre) {
  ComponentDrag& drag = app.componentDrag;
  const std::int64_t h = drag.handle;
  if (h < 0 || h > 7) return h;
  const std::array<Vec2, 8> points = boxHandlePoints(drag.box);
  const Rect& box = drag.box;
  const Vec2 anchor = fromCentre ? Vec2{(box.minX + box.maxX) / 2, (box.minY + box.maxY) / 2}
                                 : points[static_cast<std::size_t>(7 - h)];
  if (std::abs(anchor.x - drag.anchor.x) > 1e-9 || std::abs(anchor.y - drag.anchor.y) > 1e-9) {
    drag.anchor = anchor;
    // The anchor can change in mid-drag with fromCentre. -1 lies outside the 0.02 to 100 that
    // factors are held to, so it equals none of them.
    drag.appliedScaleX = -1;
  }
  const Vec2 grabbed = points[static_cast<std::size_t>(h)];
  const Vec2 span = grabbed - drag.anchor;
  double fy = (pointer.y - drag.anchor.y) / span.y;
  // Handles 3 and 4 scale only x, as 1 and 6 scale only y. A box without extent in a direction
  // keeps factor 1 there, replacing the result of the division by almost zero.
  if (std::abs(span.y) <= 1e-9 || h == 3 || h == 4) fy = 1;
  double fx = (pointer.x - drag.anchor.x) / span.x;
  if (std::abs(span.x) <= 1e-9 || h == 1 || h == 6) fx = 1;
  const bool corner = h == 0 || h == 2 || h == 5 || h == 7;
  if (corner && keepProportions) {
    // The factor further from 1 leads: 1.5 and 1.2 give 1.5 for both, and a tie takes fy.
    const double k = std::abs(fy - 1) < std::abs(fx - 1) ? fx : fy;
    fx = fy = k;
  }
  // A pointer lost mid-drag gives NaN, which std::clamp would pass through.
  if (std::isfinite(fx)) drag.scaleX = std::clamp(fx, 0.02, 100.0);
  // A factor that is not finite leaves the previous one in force. A pointer beyond the anchor
  // gives a negative factor, which is held at 0.02, so the drag does not mirror.
  if (std::isfinite(fy)) drag.scaleY = std::clamp(fy, 0.02, 100.0);
  return h;
}

}  // namespace torlen
