/*
 * Creates components and rearranges the component tree: from mesh rasters, by baking, grouping and
 * ungrouping, by showing, hiding and moving, and by rendering a linked source afresh. Operations
 * on the tree edit the shared component objects in place and set the dirty flag, so the relief as
 * a whole is composed later. Those that measure the composed state refresh the relief first, and
 * those that change what a group holds use composeGroup to bring its field up to date. New
 * components draw their ids from the relief's nextId counter, taken after the checks that can turn
 * the operation down.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>

#include "base/errors.h"
#include "relief/compose.h"
#include "relief/edit/edit.h"
#include "relief/render/render.h"
#include "relief/samplers.h"

namespace torlen {
namespace {

std::int64_t takeComponentId(Relief& relief) {
  // The largest int64 is never handed out, because stepping past it would overflow the counter.
  if (relief.nextId == std::numeric_limits<std::int64_t>::max()) {
    throw OverflowError("component ids exhausted");
  }
  return relief.nextId++;
}

bool isListedId(const std::vector<std::int64_t>& ids, std::int64_t id) {
  return std::ranges::find(ids, id) != ids.end();
}

// A model top of 20 and a component top of 17 give 3; a component reaching above the model top
// gives 0.
double gapBelowModelTop(const Relief& relief, const Component& c) {
  const double gap = relief.modelTop - componentTop(c);
  return gap > 0 ? gap : 0;
}

// The largest top plus gap among a group's children that show and raise, from 0.
double shownRaisedTop(const Component& group) {
  double best = 0;
  for (const ComponentRef& child : group.children) {
    if (!child->visible || child->hidden || !isRaisingMode(*child)) continue;
    best = std::max(best, componentTop(*child) + child->topGap);
  }
  return best;
}

// The smallest topGap among raising components; +inf when none raises.
double lowestRaisingGap(const std::vector<ComponentRef>& list) {
  // Hidden and invisible components count here, unlike in shownRaisedTop. Callers must test for
  // infinity before using the result as a gap.
  double gap = std::numeric_limits<double>::infinity();
  for (const ComponentRef& c : list) {
    if (isRaisingMode(*c)) gap = std::min(gap, c->topGap);
  }
  return gap;
}

// The indexes i in [first, last) of a run of length cells at offset for which offset + i lies in
// [0, n); the int64 arithmetic saturates.
void overlapRange(std::int64_t offset, std::int64_t length, std::int64_t n, std::int64_t& first,
                  std::int64_t& last) {
  // Offset -3, length 10 and n 5 give first 3 and last 8; offset 4 gives 0 and 1. A run wholly
  // outside ends with last not above first, so a loop over it does nothing. Only far negative
  // offsets overflow, which is why both results saturate upwards.
  std::int64_t minusOffset = 0;
  std::int64_t limit = 0;
  if (__builtin_sub_overflow(0, offset, &minusOffset))
    minusOffset = std::numeric_limits<std::int64_t>::max();
  if (__builtin_sub_overflow(n, offset, &limit)) limit = std::numeric_limits<std::int64_t>::max();
  first = std::max<std::int64_t>(0, minusOffset);
  last = std::min(length, limit);
}

}  // namespace

ComponentRef newMeshComponent(Relief& relief, const MeshRaster& raster, const std::string& name,
                              double fitWidth, Vec2 position, double zBase, std::int64_t upAxis) {
  HeightGridRef field =
      newHeightGrid(raster.w, raster.h, {raster.originX, raster.originY}, relief.cell, 0);
  const auto cells = static_cast<std::size_t>(raster.w * raster.h);
  // The arrays are indexed by column + row · w later on, so both must hold exactly one entry per
  // cell. Checked before an id is taken, so a bad raster uses none up.
  if (raster.values.size() != cells || raster.mask.size() != cells) {
    throw ValueError("mesh raster is invalid (" + std::to_string(raster.w) + " x " +
                     std::to_string(raster.h) + ")");
  }
  field->data = raster.values;
  ComponentRef c = newComponent();
  c->id = takeComponentId(relief);
  c->name = name;
  c->kind = "mesh";
  c->mode = cmMergeHigh;
  c->field = std::move(field);
  c->mask = raster.mask;
  c->cellX = raster.cellX;
  c->cellY = raster.cellY;
  c->src = raster.src;
  // ordered_json keeps the keys in the order they are set here.
  nlohmann::ordered_json params;
  params["fitWidth"] = fitWidth;
  params["x"] = position.x;
  params["y"] = position.y;
  params["zBase"] = zBase;
  params["upAxis"] = upAxis;
  c->params.set(std::move(params));
  return c;
}

ComponentRef bakeSelected(Relief& relief, const std::vector<std::int64_t>& ids,
                          const std::string& name) {
  // mergeIntoBaked reads the shifts left by the last composition, which are stale on a dirty
  // relief.
  refreshRelief(relief);
  ComponentRef merged = mergeIntoBaked(relief, ids, name);
  if (!merged) return nullptr;
  merged->id = takeComponentId(relief);
  // Finds the first component that was merged, using the same test as mergeIntoBaked: top level,
  // listed and with a field.
  std::size_t place = 0;
  for (std::size_t i = 0; i < relief.components.size(); ++i) {
    const Component& c = *relief.components[i];
    if (c.field && isListedId(ids, c.id)) {
      place = i;
      break;
    }
  }
  for (std::int64_t id : ids) {
    if (removeFromTree(relief.components, id)) relief.dirty = true;
  }
  // Listed components without a field are removed as well and may stand before place, so the index
  // can lie past the end of the shortened list.
  place = std::min(place, relief.components.size());
  relief.components.insert(relief.components.begin() + static_cast<std::ptrdiff_t>(place), merged);
  relief.dirty = true;
  return merged;
}

ComponentRef componentFromVisibleModel(Relief& relief, const std::string& name) {
  refreshRelief(relief);
  ComponentRef model = newComponent();
  model->id = takeComponentId(relief);
  model->name = name;
  model->kind = "baked";
  // A copy of its own, as the relief goes on recomposing its composed grid.
  model->field = std::make_shared<HeightGrid>(*relief.composed);
  // The composed grid covers the whole relief, so the mask starts empty and is set only where a
  // visible component has counting cells. A group counts through its own field.
  model->mask.assign(static_cast<std::size_t>(relief.width * relief.height), 0);
  for (const ComponentRef& c : relief.components) {
    if (!c->visible || c->hidden || !c->field) continue;
    const HeightGrid& f = *c->field;
    std::int64_t i0 = 0, i1 = 0, j0 = 0, j1 = 0;
    overlapRange(c->cellX, f.w, relief.width, i0, i1);
    overlapRange(c->cellY, f.h, relief.height, j0, j1);
    for (std::int64_t j = j0; j < j1; ++j) {
      for (std::int64_t i = i0; i < i1; ++i) {
        if (!maskCellCounts(c->mask, i + j * f.w)) continue;
        // i and j are cells of the component's field: with cellX -2 the overlap starts at i = 2,
        // which is column 0 of the relief.
        model->mask[static_cast<std::size_t>(c->cellX + i + (c->cellY + j) * relief.width)] = 1;
      }
    }
    // Its heights are now in the new component and would otherwise be combined a second time.
    c->visible = false;
  }
  model->topGap = gapBelowModelTop(relief, *model);
  relief.components.push_back(model);
  relief.dirty = true;
  return model;
}

ComponentRef groupComponents(Relief& relief, const std::vector<std::int64_t>& ids,
                             const std::string& name) {
  std::vector<ComponentRef> members;
  std::size_t place = 0;
  // Going through the relief's list rather than ids keeps the members in their stacking order and
  // takes each once.
  for (std::size_t i = 0; i < relief.components.size(); ++i) {
    if (!isListedId(ids, relief.components[i]->id)) continue;
    if (members.empty()) place = i;
    members.push_back(relief.components[i]);
  }
  if (members.size() < 2) return nullptr;
  ComponentRef group = newComponent();
  group->name = name;
  group->kind = "group";
  group->expanded = true;
  group->layerId = members.front()->layerId;
  // The group takes the smallest gap of its raising members: gaps 2 and 5 give 2. With no raising
  // member it takes 0.
  const double gap = lowestRaisingGap(members);
  group->topGap = std::isinf(gap) ? 0 : gap;
  // The children are the same objects as in the relief's list, not copies, so for now the members
  // are held in both places.
  group->children = members;
  // Composed before the tree changes: a union past the grid limits raises with nothing moved.
  composeGroup(relief, *group);
  // Taken after the composition, so that a failure there uses up no id.
  group->id = takeComponentId(relief);
  // The group is not in the tree yet, so this search finds the members in the relief's own list
  // and not those under the group.
  for (const ComponentRef& m : members) removeFromTree(relief.components, m->id);
  place = std::min(place, relief.components.size());
  relief.components.insert(relief.components.begin() + static_cast<std::ptrdiff_t>(place), group);
  relief.dirty = true;
  return group;
}

std::vector<std::int64_t> ungroupComponent(Relief& relief, std::int64_t id) {
  const auto it =
      std::ranges::find_if(relief.components, [id](const ComponentRef& c) { return c->id == id; });
  // An unknown id, a nested group or a component without children changes nothing and gives an
  // empty list.
  if (it == relief.components.end() || !hasChildren(**it)) return {};
  // Holds the group alive after it is erased from the list, while its children are still being
  // read.
  const ComponentRef group = *it;
  composeGroup(relief, *group);
  const double lowest = lowestRaisingGap(group->children);
  // Moves the children's gaps together so that the smallest becomes the group's: topGap 4 over
  // gaps 1 and 3 gives a shift of 3 and gaps 4 and 6. Right after grouping the two agree and the
  // shift is 0.
  const double shift = std::isinf(lowest) ? 0 : group->topGap - lowest;
  std::vector<std::int64_t> out;
  for (const ComponentRef& child : group->children) {
    if (isRaisingMode(*child)) child->topGap += shift;
    // A layerId of 0 is replaced by the group's; any other is the child's own and stays.
    if (child->layerId == 0) child->layerId = group->layerId;
    out.push_back(child->id);
  }
  // erase returns the position after the group, so the children go in where it stood, in their
  // order.
  const auto at = relief.components.erase(it);
  relief.components.insert(at, group->children.begin(), group->children.end());
  relief.dirty = true;
  return out;
}

void setComponentVisible(Relief& relief, Component* component, bool visible) {
  if (!component || component->visible == visible) return;
  // The tops and gaps read below must come from an up-to-date composition to serve as the state
  // before the change.
  refreshRelief(relief);
  struct Ancestor {
    Component* group;
    double best;
    double top;
  };
  // Collected from the nearest group outwards, before the flag changes. The list is empty for a
  // top-level component.
  std::vector<Ancestor> ancestors;
  for (ComponentRef g = findParent(relief, component->id); g; g = findParent(relief, g->id)) {
    ancestors.push_back({g.get(), shownRaisedTop(*g), componentTop(*g)});
  }
  component->visible = visible;
  // Goes from the inside out, since each outer group is composed from the fields of the inner
  // ones.
  for (const Ancestor& a : ancestors) {
    composeGroup(relief, *a.group);
    const double best = shownRaisedTop(*a.group);
    const double top = componentTop(*a.group);
    // Hiding a child that lowers best from 12 to 9 and the group's top from 8 to 7, at zScale 1,
    // changes topGap by -3 + 1 = -2.
    a.group->topGap += a.group->zScale * (best - a.best) - (top - a.top);
  }
  relief.dirty = true;
}

bool moveComponentInList(std::vector<ComponentRef>& list, std::int64_t id, std::int64_t index) {
  const auto it = std::ranges::find_if(list, [id](const ComponentRef& c) { return c->id == id; });
  if (it != list.end()) {
    // Keeps its own reference, because erasing the entry could otherwise destroy the component.
    ComponentRef c = *it;
    list.erase(it);
    // The index counts positions after the removal: in A, B, C, moving A to 1 gives B, A, C, and
    // an index of 9 puts it last.
    const auto at = std::clamp<std::int64_t>(index, 0, static_cast<std::int64_t>(list.size()));
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), std::move(c));
    return true;
  }
  return std::ranges::any_of(
      list, [&](const ComponentRef& c) { return moveComponentInList(c->children, id, index); });
}

bool moveComponent(Relief& relief, std::int64_t id, std::int64_t index) {
  if (!moveComponentInList(relief.components, id, index)) return false;
  relief.dirty = true;
  return true;
}

TransformedCopy bakeComponentTransform(const Component& component, bool relative) {
  // Must come first, since the link and its source are dereferenced right after it.
  if (!componentCacheValid(component)) return {};
  const SourceLink& link = *component.src;
  const ReliefSource& source = *link.source;
  const double* m = link.m;
  // m is a 2 x 2 matrix in row order and its column lengths are the mm that one source cell spans
  // along each axis. The smaller becomes the cell size: {0.2, 0, 0, 0.5} gives 0.2.
  double c = std::min(std::hypot(m[0], m[2]), std::hypot(m[1], m[3]));
  // The negated test also catches a NaN; c is a divisor below.
  if (!(c >= 1e-9)) c = 1e-9;
  // The translation that puts the source's corner exactly on a lattice point.
  const double u = link.ox / c;
  const double a = u - (m[0] * source.cx + m[1] * source.cy) / c;
  // a is the source corner's position in cells; for a = 3.3 the nearest lattice point is 3 and the
  // patch is rendered shifted by -0.3.
  const double ra = std::round(a);
  const double v = link.oy / c;
  const double b = v - (m[2] * source.cx + m[3] * source.cy) / c;
  const double rb = std::round(b);
  SourcePatch patch =
      renderSourcePatch(source, m, {ra - a + u, rb - b + v}, c, link.z, link.base, kUnboundedClip);
  // A patch past the limits, or one that covers nothing, would make an empty copy.
  if (patch.tooLarge || std::ranges::none_of(patch.mask, [](std::uint8_t k) { return k != 0; })) {
    return {};
  }
  TransformedCopy out;
  // Takes the lattice shift out again, so that the copy lies where the source really is: x0 = 10
  // with a shift of -0.3 gives 10.3 cells, or 2.06 mm at cell 0.2.
  out.x = (static_cast<double>(patch.x0) - (ra - a) - (relative ? u : 0)) * c;
  out.y = (static_cast<double>(patch.y0) - (rb - b) - (relative ? v : 0)) * c;
  // Starts from all of the component's settings, then drops what ties it to others. The field
  // pointer is shared at first, so a new grid must replace it before any data is written, or the
  // original's heights would change.
  Component copy = component;
  copy.src = nullptr;
  copy.children.clear();
  copy.field = newHeightGrid(patch.w, patch.h, {out.x, out.y}, c, 0);
  copy.field->data = std::move(patch.data);
  copy.mask = std::move(patch.mask);
  // The position is carried by out.x and out.y instead of by cells.
  copy.cellX = 0;
  copy.cellY = 0;
  out.component = std::make_shared<Component>(std::move(copy));
  return out;
}

}  // namespace torlen
