/*
 * Bakes components into one height field, puts undo snapshots back, and edits gaps, sheet planes
 * and the component tree. mergeIntoBaked reads the relief without changing it and takes the shifts
 * of showing components from the last composition, so the relief must be composed first. The gap
 * and plane setters change values in place and set the dirty flag, leaving the full composition
 * for later, while restoreReliefSnapshot composes before it returns. A gap change inside a group
 * also works outwards through the enclosing groups, whose own gaps are corrected.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "relief/compose.h"
#include "relief/edit/edit.h"
#include "relief/grid_size.h"
#include "relief/samplers.h"

namespace torlen {
namespace {

bool isListed(const std::vector<std::int64_t>& ids, std::int64_t id) {
  return std::ranges::find(ids, id) != ids.end();
}

// The cells from lo to hi as a size; past int64 it is only ever compared with the limits.
double bakedBoxSide(std::int64_t lo, std::int64_t hi) {
  // The difference of two far-apart cells may not fit in int64, so that case is computed in
  // double, where the rounding does not matter for a comparison with the limits.
  std::int64_t span = 0;
  if (__builtin_sub_overflow(hi, lo, &span)) {
    return static_cast<double>(hi) - static_cast<double>(lo) + 1;
  }
  return static_cast<double>(span) + 1;
}

// The shift the layout gives a component. One that did not take part in the last composition
// (hidden, or invisible) has a stale zShift, so it gets what the layout would give it.
double bakedShift(const Relief& relief, const Component& c) {
  if (c.visible && !c.hidden) return c.zShift;
  if (relief.legacyHeights) return c.zOffset;
  // With modelTop 20, a topGap of 3 and a component top of 5 the shift is 12: the top lands at 17,
  // 3 below the model top. Modes that do not raise get no shift.
  return isRaisingMode(c) ? relief.modelTop - c.topGap - componentTop(c) : 0;
}

// The largest top plus gap among a group's children that show and raise, from 0.
double groupRaisedTop(const Component& group) {
  double best = 0;
  for (const ComponentRef& child : group.children) {
    if (!child->visible || child->hidden || !isRaisingMode(*child)) continue;
    best = std::max(best, componentTop(*child) + child->topGap);
  }
  return best;
}

// The relief becomes dirty when setSheetValue reports a change; an unchanged value does not clear
// a flag that is already set.
void setPlane(Relief& relief, std::vector<double>& list, std::int64_t i, double height) {
  if (setSheetValue(list, i, height)) relief.dirty = true;
}

}  // namespace

ComponentRef mergeIntoBaked(const Relief& relief, const std::vector<std::int64_t>& ids,
                            const std::string& name) {
  // Filled in the order of the relief's list, not of ids, because the combine modes depend on
  // stacking order; an id listed twice still picks its component once.
  std::vector<const Component*> chosen;
  for (const ComponentRef& c : relief.components) {
    if (c->field && isListed(ids, c->id)) chosen.push_back(c.get());
  }
  if (chosen.empty()) return nullptr;
  // Inverted extremes, so that the first component sets all four bounds.
  std::int64_t x0 = std::numeric_limits<std::int64_t>::max(), y0 = x0;
  std::int64_t x1 = std::numeric_limits<std::int64_t>::min(), y1 = x1;
  for (const Component* c : chosen) {
    x0 = std::min(x0, c->cellX);
    y0 = std::min(y0, c->cellY);
    // Field sides are at least 1, so cellX + w - 1 only overflows past the largest cell.
    std::int64_t right = 0;
    std::int64_t top = 0;
    if (__builtin_add_overflow(c->cellX, c->field->w - 1, &right)) {
      right = std::numeric_limits<std::int64_t>::max();
    }
    if (__builtin_add_overflow(c->cellY, c->field->h - 1, &top)) {
      top = std::numeric_limits<std::int64_t>::max();
    }
    x1 = std::max(x1, right);
    y1 = std::max(y1, top);
  }
  // Components of a project may sit at any cell: the box is tested before anything is made.
  checkGridSize(bakedBoxSide(x0, x1), bakedBoxSide(y0, y1));
  // These cannot overflow, since a box past the grid limits has already raised. Both ends are
  // inclusive: x0 = -3 and x1 = 6 give 10 cells.
  const std::int64_t w = x1 - x0 + 1;
  const std::int64_t h = y1 - y0 + 1;
  HeightGridRef field = newHeightGrid(w, h,
                                      {relief.ox + static_cast<double>(x0) * relief.cell,
                                       relief.oy + static_cast<double>(y0) * relief.cell},
                                      relief.cell, 0);
  // Height 0 alone cannot tell an untouched cell from a flat one, so the mask records which cells
  // some component reached.
  std::vector<std::uint8_t> mask(static_cast<std::size_t>(w * h), 0);
  for (const Component* c : chosen) {
    const HeightGrid& f = *c->field;
    const double shift = bakedShift(relief, *c);
    const std::int64_t dx = c->cellX - x0;
    const std::int64_t dy = c->cellY - y0;
    for (std::int64_t row = 0; row < f.h; ++row) {
      for (std::int64_t col = 0; col < f.w; ++col) {
        const std::int64_t from = col + row * f.w;
        if (!maskCellCounts(c->mask, from)) continue;
        // A component at cellX 4 in a box starting at x0 = 1 has dx = 3, so its column 2 lands in
        // column 5 of the box.
        const auto to = static_cast<std::size_t>(col + dx + (row + dy) * w);
        const float v = static_cast<float>(
            static_cast<double>(f.data[static_cast<std::size_t>(from)]) * c->zScale + shift);
        // The target starts at 0 and the first component is combined with that: a subtracting one
        // gives -v, and a maximum with a negative v stays 0. The cell counts in the mask either
        // way.
        field->data[to] = combineHeights(c->mode, field->data[to], v);
        mask[to] = 1;
      }
    }
  }
  ComponentRef baked = newComponent();
  baked->name = name;
  baked->kind = "baked";
  baked->field = std::move(field);
  baked->mask = std::move(mask);
  baked->cellX = x0;
  baked->cellY = y0;
  // Measured once field and mask are in place, as the top is taken from them. A top above the
  // model top gives gap 0 instead of a negative one.
  const double gap = relief.modelTop - componentTop(*baked);
  baked->topGap = gap > 0 ? gap : 0;
  return baked;
}

void restoreReliefSnapshot(Relief& relief, const ReliefSnapshot& snapshot) {
  if (snapshot.width != relief.width || snapshot.height != relief.height ||
      std::abs(snapshot.cell - relief.cell) > 1e-12 || !relief.composed) {
    // Made before the relief's sizes are written, so a failure here leaves the relief as it was.
    HeightGridRef composed = newHeightGrid(snapshot.width, snapshot.height,
                                           {snapshot.ox, snapshot.oy}, snapshot.cell, 0);
    relief.width = snapshot.width;
    relief.height = snapshot.height;
    relief.cell = snapshot.cell;
    relief.composed = std::move(composed);
  }
  relief.ox = snapshot.ox;
  relief.oy = snapshot.oy;
  // A composed grid that was kept still has its old origin, so the origin is written to both the
  // relief and the grid.
  relief.composed->ox = snapshot.ox;
  relief.composed->oy = snapshot.oy;
  relief.nextId = snapshot.nextId;
  relief.planes = snapshot.planes;
  // Cloned so that later edits of the relief do not reach the snapshot, which can then be put back
  // again.
  std::vector<ComponentRef> components;
  components.reserve(snapshot.components.size());
  for (const ComponentRef& c : snapshot.components) components.push_back(cloneComponent(*c));
  relief.components = std::move(components);
  relief.dirty = true;
  composeRelief(relief);
}

void setComponentGap(Relief& relief, Component& component, double gap) {
  const ComponentZRange r = componentZRange(relief, component);
  if (std::abs(gap - r.gap) < 1e-9) return;
  // Through a scale this small no height can be seen; a step divided by it would move the
  // component by kilometres once the scale is set again.
  if (!(r.scale > 1e-9)) return;
  struct Ancestor {
    Component* group;
    double best;
    double top;
  };
  // Nearest group first, each with its values from before the change; they must be read before
  // topGap is touched.
  std::vector<Ancestor> ancestors;
  const ComponentRef parent =
      isTopLevel(relief, component) ? nullptr : findParent(relief, component.id);
  for (ComponentRef q = parent; q; q = findParent(relief, q->id)) {
    ancestors.push_back({q.get(), groupRaisedTop(*q), componentTop(*q)});
  }
  // The gap is seen through the scale while topGap is stored unscaled: going from 2 to 5 at scale
  // 0.5 adds 6.
  component.topGap += (gap - r.gap) / r.scale;
  // Inner groups are composed first because an outer group's top depends on their result.
  for (const Ancestor& a : ancestors) {
    composeGroup(relief, *a.group);
    const double best = groupRaisedTop(*a.group);
    const double top = componentTop(*a.group);
    // Makes topGap plus top grow by exactly the scaled change of best. With zScale 1, best going
    // from 10 to 13 and top from 10 to 11, topGap grows by 2.
    a.group->topGap += a.group->zScale * (best - a.best) - (top - a.top);
  }
  relief.dirty = true;
}

// Has no relief at hand, so setting the dirty flag is left to the caller. A group that loses its
// last child stays in the tree.
bool removeFromTree(std::vector<ComponentRef>& list, std::int64_t id) {
  const auto it = std::ranges::find_if(list, [id](const ComponentRef& c) { return c->id == id; });
  if (it != list.end()) {
    list.erase(it);
    return true;
  }
  return std::ranges::any_of(
      list, [id](const ComponentRef& c) { return removeFromTree(c->children, id); });
}

// Visibility is not looked at: a component that is switched off still counts.
bool sheetHasRaisedComponents(const Relief& relief, std::int64_t sheet) {
  return std::ranges::any_of(relief.components, [&](const ComponentRef& c) {
    return c->field && isRaisingMode(*c) && componentSheet(relief, *c) == sheet;
  });
}

void setPlaneHeight(Relief& relief, std::int64_t i, double height) {
  setPlane(relief, relief.planes, i, height);
}

void setLinkedPlaneHeight(Relief& relief, std::int64_t i, double height) {
  setPlane(relief, relief.linkedPlanes, i, height);
}

}  // namespace torlen
