/*
 * Builds reliefs and height grids, searches and edits the tree of components, and works out how
 * high components reach and how far they sit below a reference height. Components are shared
 * pointers that may hold children, and the walks go depth first. Adding or removing one marks the
 * relief dirty instead of composing it at once, and code that needs composed heights refreshes
 * first. Clones and snapshots get their own grids and children, so later edits do not reach them.
 * The hash and link tests compare a component with the source it is linked to.
 */
#include "relief/relief.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/constants.h"
#include "base/errors.h"
#include "relief/compose.h"
#include "relief/samplers.h"

namespace torlen {
namespace {

// Signed overflow is undefined in C++, so the sum is made by the checking builtin.
std::int64_t addOrOverflow(std::int64_t a, std::int64_t b) {
  std::int64_t r = 0;
  if (__builtin_add_overflow(a, b, &r)) throw OverflowError("component shift overflows");
  return r;
}

// Both walks step over leaves without a call: most components of a relief are leaves.
ComponentRef findIn(const std::vector<ComponentRef>& list, std::int64_t id) {
  // A component is tested before its children, and the first match wins; null means that the id is
  // absent.
  for (const ComponentRef& c : list) {
    if (c->id == id) return c;
    if (c->children.empty()) continue;
    if (ComponentRef found = findIn(c->children, id)) return found;
  }
  return nullptr;
}

// Null stands for an unknown id and for a top-level component alike, since neither has a parent.
ComponentRef findParentIn(const std::vector<ComponentRef>& list, std::int64_t id) {
  for (const ComponentRef& c : list) {
    if (c->children.empty()) continue;
    for (const ComponentRef& child : c->children) {
      if (child->id == id) return c;
    }
    if (ComponentRef found = findParentIn(c->children, id)) return found;
  }
  return nullptr;
}

void collectAll(const std::vector<ComponentRef>& list, std::vector<ComponentRef>& out) {
  for (const ComponentRef& c : list) {
    out.push_back(c);
    collectAll(c->children, out);
  }
}

// Searches a whole level before going deeper and takes out one component, with its children. It
// returns straight after the erase, which invalidates the iterator.
bool removeFrom(std::vector<ComponentRef>& list, std::int64_t id) {
  for (auto it = list.begin(); it != list.end(); ++it) {
    if ((*it)->id == id) {
      list.erase(it);
      return true;
    }
  }
  for (const ComponentRef& c : list) {
    if (removeFrom(c->children, id)) return true;
  }
  return false;
}

// A shown component's top comes from cachedTop, so the relief must be refreshed before this is
// called; a hidden one is scanned afresh.
double visibleTop(const Component& c) {
  return c.visible && !c.hidden ? c.cachedTop : componentTop(c);
}

}  // namespace

// Compares addresses, not ids, so a clone that still carries the same id is not taken for the
// component in the relief.
bool isTopLevel(const Relief& relief, const Component& c) {
  return std::ranges::any_of(relief.components,
                             [&](const ComponentRef& top) { return top.get() == &c; });
}

// The side limits are tested before w * h is formed, which keeps the product small. A NaN cell
// fails cell > 0.
bool gridSizeUsable(std::int64_t w, std::int64_t h, double cell) {
  return w >= 1 && h >= 1 && w <= kMaxGridSide && h <= kMaxGridSide && w * h <= kMaxReliefCells &&
         cell > 0 && cell < 1e6;
}

HeightGridRef newHeightGrid(std::int64_t w, std::int64_t h, Vec2 origin, double cell, float fill) {
  // Positive sides that are too large are told apart here from sizes that make no sense, which get
  // a ValueError below. Dividing by h avoids forming the product.
  if (w >= 1 && h >= 1 && (w > kMaxGridSide || h > kMaxGridSide || w > kMaxReliefCells / h)) {
    throw OverflowError("height grid too large (" + std::to_string(w) + " x " + std::to_string(h) +
                        ")");
  }
  if (!gridSizeUsable(w, h, cell)) {
    throw ValueError("height grid size is invalid (" + std::to_string(w) + " x " +
                     std::to_string(h) + ", cell " + formatFloat(cell) + ")");
  }
  auto grid = std::make_shared<HeightGrid>();
  grid->w = w;
  grid->h = h;
  grid->ox = origin.x;
  grid->oy = origin.y;
  grid->cell = cell;
  // -0.0 equals 0 and is stored as +0.0; gridMaskHash reads bits and would tell the two zeros
  // apart. NaN is kept as a fill.
  grid->data.assign(static_cast<std::size_t>(w * h), fill != 0 || fill != fill ? fill : 0.0f);
  return grid;
}

ComponentRef newComponent() { return std::make_shared<Component>(); }

// The longer side is divided into resolution cells, at least 16: 200 by 100 at 400 gives a cell of
// 0.5 and 400 by 200 cells. A NaN materialHeight makes a square.
ReliefRef newRelief(double materialWidth, double materialHeight, Vec2 origin,
                    std::int64_t resolution) {
  const double longer =
      std::isnan(materialHeight) ? materialWidth : std::max(materialWidth, materialHeight);
  const double cell = longer / static_cast<double>(std::max<std::int64_t>(resolution, 16));
  // Sides are clamped in floating point first, so that a huge or NaN ratio never converts.
  const auto cells = [&](double length) {
    const double n = std::round(length / cell);
    if (!(n >= 2)) return std::int64_t{2};
    // Stops one past the limit, so that newHeightGrid throws for an oversized side instead of the
    // relief being shrunk unnoticed.
    return static_cast<std::int64_t>(std::min(n, static_cast<double>(kMaxGridSide + 1)));
  };
  auto relief = std::make_shared<Relief>();
  relief->width = cells(materialWidth);
  relief->height = cells(std::isnan(materialHeight) ? materialWidth : materialHeight);
  relief->cell = cell;
  relief->ox = origin.x;
  relief->oy = origin.y;
  relief->composed = newHeightGrid(relief->width, relief->height, origin, cell, 0);
  return relief;
}

ReliefSnapshot snapshotRelief(const Relief& relief, std::string label, std::uint64_t stamp) {
  ReliefSnapshot s;
  s.label = std::move(label);
  s.stamp = stamp;
  s.width = relief.width;
  s.height = relief.height;
  s.cell = relief.cell;
  s.ox = relief.ox;
  s.oy = relief.oy;
  s.nextId = relief.nextId;
  s.planes = relief.planes;
  // Components are edited in place, as shiftComponent does, so sharing them would let later edits
  // alter the snapshot. The clones keep their ids.
  for (const ComponentRef& c : relief.components) s.components.push_back(cloneComponent(*c));
  return s;
}

ComponentRef findComponent(const Relief& relief, std::int64_t id) {
  return findIn(relief.components, id);
}

ComponentRef findParent(const Relief& relief, std::int64_t id) {
  return findParentIn(relief.components, id);
}

std::vector<ComponentRef> allComponents(const Relief& relief) {
  std::vector<ComponentRef> out;
  collectAll(relief.components, out);
  return out;
}

bool hasChildren(const Component& c) { return !c.children.empty(); }
bool isEmptyRelief(const Relief& relief) { return relief.components.empty(); }

void addComponent(Relief& relief, ComponentRef component, bool keepTopGap) {
  if (component->field && !relief.legacyHeights && component->topGap == 0 && !keepTopGap) {
    // Runs before the component joins the list, so that modelTop is up to date and does not yet
    // include it. A modelTop of 5 and a top of 3 give a gap of 2; a taller component gets 0.
    // keepTopGap is how a caller keeps an intended gap of 0.
    if (relief.dirty || !relief.composed) layoutComponentHeights(relief);
    const double gap = relief.modelTop - componentTop(*component);
    component->topGap = gap > 0 ? gap : 0;
  }
  relief.components.push_back(std::move(component));
  relief.dirty = true;
}

void removeComponent(Relief& relief, std::int64_t id) {
  if (removeFrom(relief.components, id)) relief.dirty = true;
}

// This component's own sums are checked before anything is written, so an overflow in them leaves
// it and its children as they were. The relief is not at hand here, so its dirty flag is not set.
void shiftComponent(Component& c, std::int64_t dx, std::int64_t dy) {
  const std::int64_t x = addOrOverflow(c.cellX, dx);
  const std::int64_t y = addOrOverflow(c.cellY, dy);
  if (hasChildren(c)) {
    const std::int64_t cx = addOrOverflow(c.composedCellX, dx);
    const std::int64_t cy = addOrOverflow(c.composedCellY, dy);
    for (const ComponentRef& child : c.children) shiftComponent(*child, dx, dy);
    c.composedCellX = cx;
    c.composedCellY = cy;
  }
  c.cellX = x;
  c.cellY = y;
  if (c.field) {
    // Origins are in length units, not cells: dx 3 at a cell of 0.5 moves ox by 1.5.
    c.field->ox += static_cast<double>(dx) * c.field->cell;
    c.field->oy += static_cast<double>(dy) * c.field->cell;
  }
}

// The copy constructor duplicates just the pointers, so the grid and the children are then
// replaced by copies of their own. Ids stay the same; duplicateComponent is the one that renews
// them.
ComponentRef cloneComponent(const Component& c) {
  auto copy = std::make_shared<Component>(c);
  if (c.field) copy->field = std::make_shared<HeightGrid>(*c.field);
  for (ComponentRef& child : copy->children) child = cloneComponent(*child);
  return copy;
}

// Renumbers the whole cloned subtree and does not add it to the relief. The stack takes the last
// child first: with nextId 10, a group of two leaves gets 10, its second leaf 11 and its first 12.
ComponentRef duplicateComponent(Relief& relief, const Component& c) {
  ComponentRef clone = cloneComponent(c);
  std::vector<Component*> stack{clone.get()};
  while (!stack.empty()) {
    Component* next = stack.back();
    stack.pop_back();
    if (relief.nextId == std::numeric_limits<std::int64_t>::max()) {
      throw OverflowError("component ids exhausted");
    }
    next->id = relief.nextId++;
    for (const ComponentRef& child : next->children) stack.push_back(child.get());
  }
  return clone;
}

void collectLeafIds(const Component& c, std::vector<std::int64_t>& out) {
  if (!hasChildren(c)) {
    out.push_back(c.id);
    return;
  }
  for (const ComponentRef& child : c.children) collectLeafIds(*child, out);
}

// Unknown ids are skipped, and a leaf named both directly and through its group appears once, at
// its first place.
std::vector<std::int64_t> collectComponentIds(const Relief& relief,
                                              const std::vector<std::int64_t>& ids) {
  std::vector<std::int64_t> out;
  for (std::int64_t id : ids) {
    const ComponentRef c = findComponent(relief, id);
    if (!c) continue;
    std::vector<std::int64_t> leaves;
    collectLeafIds(*c, leaves);
    for (std::int64_t leaf : leaves) {
      if (std::ranges::find(out, leaf) == out.end()) out.push_back(leaf);
    }
  }
  return out;
}

// The highest counted cell times zScale, ignoring NaN; 0 without a grid or when no cell counts.
double componentTop(const Component& c) {
  if (!c.field) return 0;
  // Comparisons with NaN are false, so NaN never becomes the top.
  constexpr float kLowest = -std::numeric_limits<float>::infinity();
  const std::vector<float>& data = c.field->data;
  const bool masked = !c.mask.empty();
  const std::size_t n = data.size();
  float top = kLowest;
  std::size_t i = 0;
#if defined(__SSE2__)
  // Four running tops per register: MAXPS(v, top) is v > top ? v : top, lane by lane, as the
  // scalar loop below takes it; the highest of the lanes is the highest of all. A cell its mask
  // leaves out counts as -inf.
  const __m128 lowest = _mm_set1_ps(kLowest);
  const __m128i zero = _mm_setzero_si128();
  const auto counted = [&](std::size_t at) {
    const __m128 v = _mm_loadu_ps(data.data() + at);
    if (!masked) return v;
    std::int32_t bytes = 0;
    // Four mask bytes are widened to four 32-bit lanes and compared with zero, which sets all the
    // bits of the lanes left out. Bytes 1, 0, 1, 1 thus replace the second value with -inf and
    // keep the others.
    std::memcpy(&bytes, c.mask.data() + at, 4);
    const __m128i wide =
        _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(bytes), zero), zero);
    const __m128 out = _mm_castsi128_ps(_mm_cmpeq_epi32(wide, zero));
    return _mm_or_ps(_mm_andnot_ps(out, v), _mm_and_ps(out, lowest));
  };
  __m128 a = lowest, b = lowest;
  for (; i + 8 <= n; i += 8) {
    // The running top must be the second operand: MAXPS returns that one when a value is NaN, so
    // swapping them would let a NaN cell replace the top.
    a = _mm_max_ps(counted(i), a);
    b = _mm_max_ps(counted(i + 4), b);
  }
  float lanes[8];
  _mm_storeu_ps(lanes, a);
  _mm_storeu_ps(lanes + 4, b);
  for (const float lane : lanes) top = lane > top ? lane : top;
#endif
  // Finishes the cells left over from the blocks of eight, or does all of them without SSE2.
  for (; i < n; ++i) {
    const float v = !masked || c.mask[i] != 0 ? data[i] : kLowest;
    top = v > top ? v : top;
  }
  if (top == kLowest) {
    // No cell counts, or the counting ones hold only -inf and NaN.
    bool any = false;
    // A top of -inf is ambiguous, so this looks for a counted cell that really holds it; without
    // one, the result is 0.
    for (std::size_t i = 0; i < data.size() && !any; ++i) {
      any = maskCellCounts(c.mask, static_cast<std::int64_t>(i)) && data[i] == kLowest;
    }
    if (!any) return 0;
  }
  return static_cast<double>(top) * c.zScale;
}

// Both ends are inclusive: mask cells (2, 1) and (4, 3) give x 2 to 4 and y 1 to 3. Without a mask
// the whole grid counts.
CellBounds componentCellBounds(const Component& c) {
  CellBounds b;
  if (!c.field) return b;
  if (c.mask.empty())
    return {c.field->w > 0 && c.field->h > 0, 0, 0, c.field->w - 1, c.field->h - 1};
  for (std::int64_t y = 0; y < c.field->h; ++y) {
    for (std::int64_t x = 0; x < c.field->w; ++x) {
      if (c.mask[static_cast<std::size_t>(x + y * c.field->w)] == 0) continue;
      // The first cell seeds the box, so that its default corners take no part in the minimum and
      // maximum.
      if (!b.nonEmpty) b = {true, x, y, x, y};
      b.x0 = std::min(b.x0, x);
      b.y0 = std::min(b.y0, y);
      b.x1 = std::max(b.x1, x);
      b.y1 = std::max(b.y1, y);
    }
  }
  return b;
}

ComponentZRange componentZRange(Relief& relief, const Component& c) {
  // A top-level component's range needs no composition once its sheet's plane is known: the
  // composition would only take its top again, and a plane once set stays. So a run of edits
  // that reads ranges between changes composes nothing until the relief is next drawn. A
  // group's grid is the composition's own.
  if (relief.dirty && c.visible && !c.hidden && c.field && !hasChildren(c) &&
      isTopLevel(relief, c)) {
    const double plane = planeHeight(relief, componentSheet(relief, c));
    const bool fromPlane = isRaisingMode(c) && !relief.legacyHeights;
    if (!fromPlane || !std::isnan(plane)) {
      ComponentZRange r;
      r.span = componentTop(c);
      r.gap = fromPlane ? plane - r.span : c.topGap;
      return r;
    }
  }
  // Must come before visibleTop and modelTop are read, as both depend on the composition being
  // current.
  refreshRelief(relief);
  const double top = visibleTop(c);
  ComponentZRange r;
  if (isTopLevel(relief, c)) {
    r.span = top;
    const double plane = planeHeight(relief, componentSheet(relief, c));
    r.gap = !isRaisingMode(c) || relief.legacyHeights || std::isnan(plane) ? c.topGap : plane - top;
    return r;
  }
  // e is the height of the top in its parent's frame; each step up multiplies it by the parent's
  // zScale and adds its zShift. A top of 2 with zShift 1, under a parent with zScale 3 and zShift
  // 0.5, gives 3·3 + 0.5 = 9.5.
  double e = c.zShift + top;
  ComponentRef parent = findParent(relief, c.id);
  while (parent) {
    r.scale *= parent->zScale;
    if (isTopLevel(relief, *parent) && isRaisingMode(*parent) && !relief.legacyHeights) {
      // Below a raising top-level group the gap is measured from that group's own top plus its
      // topGap: top 10, topGap 1, zScale 2 and e 4 leave 3.
      r.gap = visibleTop(*parent) + parent->topGap - parent->zScale * e;
      r.span = top * r.scale;
      return r;
    }
    e = e * parent->zScale + parent->zShift;
    parent = findParent(relief, parent->id);
  }
  r.gap = relief.modelTop - e;
  r.span = top * r.scale;
  return r;
}

// Sheets are stored from 1 and returned from 0, so 3 gives 2; 0 or less means the active sheet.
std::int64_t componentSheet(const Relief& relief, const Component& c) {
  return c.sheet > 0 ? c.sheet - 1 : std::max<std::int64_t>(relief.activeSheet, 0);
}

// An index outside the list reads as NaN, the same as a plane that was not set.
double planeHeight(const Relief& relief, std::int64_t i) {
  return i >= 0 && static_cast<std::size_t>(i) < relief.planes.size()
             ? relief.planes[static_cast<std::size_t>(i)]
             : kNaN;
}

double linkedPlaneHeight(const Relief& relief, std::int64_t i) {
  return i >= 0 && static_cast<std::size_t>(i) < relief.linkedPlanes.size()
             ? relief.linkedPlanes[static_cast<std::size_t>(i)]
             : kNaN;
}

// True only when the value changed, with NaN over NaN counting as no change. The list grows as
// needed: setting index 3 in a list of one leaves NaN at 1 and 2.
bool setSheetValue(std::vector<double>& list, std::int64_t i, double value) {
  if (i < 0) return false;
  const auto at = static_cast<std::size_t>(i);
  if (list.size() <= at) list.resize(at + 1, kNaN);
  const double old = list[at];
  if (old == value || (std::isnan(old) && std::isnan(value))) return false;
  list[at] = value;
  return true;
}

bool isRaisingMode(const Component& c) {
  return c.mode == cmAdd || c.mode == cmMergeHigh || c.mode == cmMergeLow;
}

// An empty or all-NaN grid gives (inf, -inf), a range whose low end is above its high end.
std::pair<double, double> gridValueRange(const HeightGrid& grid) {
  double lo = std::numeric_limits<double>::infinity();
  double hi = -lo;
  for (float v : grid.data) {
    if (std::isnan(v)) continue;
    lo = std::min(lo, static_cast<double>(v));
    hi = std::max(hi, static_cast<double>(v));
  }
  return {lo, hi};
}

Rect gridWorldRect(const HeightGrid& grid) {
  return {grid.ox, grid.oy, grid.ox + static_cast<double>(grid.w) * grid.cell,
          grid.oy + static_cast<double>(grid.h) * grid.cell};
}

// The sides go in first, so that 2 by 3 and 3 by 2 grids with equal data differ. Origin and cell
// are left out, so moving a component does not change its hash.
std::uint64_t gridMaskHash(const HeightGrid& grid, const std::vector<std::uint8_t>& mask) {
  constexpr std::uint64_t kPrime = 0x100000001b3;
  std::uint64_t h = 0xcbf29ce484222325;
  h = (h ^ static_cast<std::uint64_t>(grid.w)) * kPrime;
  h = (h ^ static_cast<std::uint64_t>(grid.h)) * kPrime;
  for (float v : grid.data) h = (h ^ std::bit_cast<std::uint32_t>(v)) * kPrime;
  for (std::uint8_t b : mask) h = (h ^ b) * kPrime;
  // 0 is not returned as a hash.
  return h == 0 ? 1 : h;
}

// Hashes the whole grid and mask again on each call, so edits made in place are noticed.
bool componentCacheValid(const Component& c) {
  if (!c.src || !c.src->source || !c.field) return false;
  return gridMaskHash(*c.field, c.mask) == c.src->hash;
}

// True when the link maps source cells one to one, without turn, scaling or lift, and the data are
// equal. The cheap tests come first; a NaN cell makes the data unequal.
bool isIdentityLink(const Component& c) {
  if (!c.field || !c.src || !c.src->source) return false;
  const SourceLink& l = *c.src;
  const double cell = c.field->cell;
  if (l.z != 1 || l.base != 0 || std::abs(l.m[0] - cell) > 1e-12 * cell ||
      std::abs(l.m[3] - cell) > 1e-12 * cell || l.m[1] != 0 || l.m[2] != 0) {
    return false;
  }
  const HeightGrid& g = l.source->grid;
  return g.w == c.field->w && g.h == c.field->h && g.data == c.field->data &&
         l.source->mask == c.mask;
}

void convertLegacyHeights(Relief& relief, double margin) {
  if (!relief.legacyHeights) return;
  // The old rules must still apply for this composition, because modelTop is taken from its
  // surface. With a highest value of 4 and margin 1, modelTop is 5, and a component with top 2 and
  // zOffset 1.5 gets a topGap of 1.5.
  composeRelief(relief);
  relief.modelTop = gridValueRange(*relief.composed).second + margin;
  for (const ComponentRef& c : relief.components) {
    if (!c->field) continue;
    const double gap = relief.modelTop - (componentTop(*c) + c->zOffset);
    c->topGap = gap > 0 ? gap : 0;
    c->zOffset = 0;
  }
  // Cleared only once all offsets are turned into gaps, so that the composition below uses the new
  // rules and a second call does nothing.
  relief.legacyHeights = false;
  relief.dirty = true;
  composeRelief(relief);
}

}  // namespace torlen
