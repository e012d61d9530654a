/*
 * Combines the fields of a relief's components into one composed height grid. composeRelief clears
 * the grid and then works in a fixed order: groups are built from their children, innermost first,
 * then layoutComponentHeights sets the zShift of the components taking part, and last their fields
 * are combined in list order. Each step reads what the one before left in the components, such as
 * a group's field or a component's cachedTop. A change marks the relief dirty, and refreshRelief
 * composes it again only then.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include "base/errors.h"
#include "relief/compose.h"

namespace torlen {
namespace {

bool takesPart(const Component& c) { return c.visible && !c.hidden && c.field; }

// v is computed in float64 and rounded once to float32 before it is combined.
template <CombineMode mode>
inline float combine(float t, float v) {
  // The merge modes skip a NaN v and keep t; the other modes let NaN through into the target.
  if constexpr (mode == cmAdd) return t + v;
  if constexpr (mode == cmSubtract) return t - v;
  if constexpr (mode == cmMergeHigh) return std::isnan(v) ? t : std::max(t, v);
  if constexpr (mode == cmMergeLow) return std::isnan(v) ? t : std::min(t, v);
  if constexpr (mode == cmMultiply) return t * v;
}

// One row of a field into a row of the target: the mode is fixed per call so that the inner
// loop carries no branch but the mask's.
template <CombineMode mode>
void combineRow(const float* from, const std::uint8_t* mask, float* to, std::uint8_t* coverage,
                std::int64_t n, double scale, double shift) {
  for (std::int64_t k = 0; k < n; ++k) {
    if (mask && mask[k] == 0) continue;
    const float v = static_cast<float>(static_cast<double>(from[k]) * scale + shift);
    to[k] = combine<mode>(to[k], v);
    if (coverage) coverage[k] = 1;
  }
}

using RowFn = void (*)(const float*, const std::uint8_t*, float*, std::uint8_t*, std::int64_t,
                       double, double);
// Indexed by c.mode in combineInto, so the order here must follow the values of CombineMode.
constexpr RowFn kRowFns[] = {combineRow<cmAdd>, combineRow<cmSubtract>, combineRow<cmMergeHigh>,
                             combineRow<cmMergeLow>, combineRow<cmMultiply>};

// Target cells x0 .. x1 - 1 by y0 .. y1 - 1.
struct TargetSpan {
  std::int64_t x0, y0, x1, y1;
};

// Combines the counting cells of c's field into target, whose cell (0, 0) lies at field cell
// (-dx, -dy); only cells inside the span are written. Marks coverage when given.
void combineInto(const Component& c, HeightGrid& target, std::int64_t dx, std::int64_t dy,
                 std::vector<std::uint8_t>* coverage, const TargetSpan& span) {
  const HeightGrid& f = *c.field;
  // 128-bit bounds: a component read from a project may sit at any int64 cell.
  using Wide = __int128;
  // The span is turned into field cells and clipped to the field. A field 10 wide at dx = -3 with
  // a span of 0 to 5 gives k0 = 3 and k1 = 8, so field cells 3 to 7 land on target cells 0 to 4.
  const auto k0 = static_cast<std::int64_t>(std::max<Wide>(0, Wide{span.x0} - dx));
  const auto k1 = static_cast<std::int64_t>(std::min<Wide>(f.w, Wide{span.x1} - dx));
  const auto j0 = static_cast<std::int64_t>(std::max<Wide>(0, Wide{span.y0} - dy));
  const auto j1 = static_cast<std::int64_t>(std::min<Wide>(f.h, Wide{span.y1} - dy));
  if (k0 >= k1) return;
  const RowFn row = kRowFns[c.mode];
  for (std::int64_t j = j0; j < j1; ++j) {
    const std::size_t from = static_cast<std::size_t>(j * f.w + k0);
    const std::size_t to = static_cast<std::size_t>((j + dy) * target.w + dx + k0);
    row(f.data.data() + from, c.mask.empty() ? nullptr : c.mask.data() + from,
        target.data.data() + to, coverage ? coverage->data() + to : nullptr, k1 - k0, c.zScale,
        c.zShift);
  }
}

// Throws where the difference would overflow. composeGroup also adds through it: a - (1 - w) is a
// + w - 1, the last cell covered, so 4 - (1 - 3) gives 6.
std::int64_t subOrOverflow(std::int64_t a, std::int64_t b) {
  std::int64_t r = 0;
  if (__builtin_sub_overflow(a, b, &r)) throw OverflowError("height grid too large");
  return r;
}

}  // namespace

float combineHeights(CombineMode mode, float t, float v) {
  switch (mode) {
    case cmAdd:
      return combine<cmAdd>(t, v);
    case cmSubtract:
      return combine<cmSubtract>(t, v);
    case cmMergeHigh:
      return combine<cmMergeHigh>(t, v);
    case cmMultiply:
      return combine<cmMultiply>(t, v);
    case cmMergeLow:
      break;
  }
  return combine<cmMergeLow>(t, v);
}

// Here x1 and y1 are inclusive, and the limit is taken before the + 1 so that a huge x1 cannot
// overflow. The target is not cleared, and the component's current zShift is used, so the heights
// must have been laid out before.
void combineComponentRect(const Component& c, HeightGrid& target, std::int64_t x0, std::int64_t y0,
                          std::int64_t x1, std::int64_t y1) {
  if (!c.field || x1 < x0 || y1 < y0) return;
  combineInto(c, target, c.cellX, c.cellY, nullptr,
              {std::max<std::int64_t>(x0, 0), std::max<std::int64_t>(y0, 0),
               std::min(x1, target.w - 1) + 1, std::min(y1, target.h - 1) + 1});
}

void refreshRelief(Relief& relief) {
  if (relief.dirty) composeRelief(relief);
}

void composeGroups(Relief& relief) {
  for (const ComponentRef& c : relief.components) {
    if (hasChildren(*c)) composeGroup(relief, *c);
  }
}

void composeGroup(Relief& relief, Component& group) {
  if (!hasChildren(group)) return;
  // A group moved since it was last composed passes the move on to its children: composed at 5 and
  // now at 8, they shift by 3. This must come before the box is taken from the children, or the
  // group would fall back to its old place.
  if (group.field && (group.cellX != group.composedCellX || group.cellY != group.composedCellY)) {
    const std::int64_t dx = subOrOverflow(group.cellX, group.composedCellX);
    const std::int64_t dy = subOrOverflow(group.cellY, group.composedCellY);
    for (const ComponentRef& child : group.children) shiftComponent(*child, dx, dy);
    group.composedCellX = group.cellX;
    group.composedCellY = group.cellY;
  }
  // Nested groups go first because their field, cell position and top are read below.
  for (const ComponentRef& child : group.children) {
    if (hasChildren(*child)) composeGroup(relief, *child);
  }
  double m = 0;
  std::int64_t x0 = std::numeric_limits<std::int64_t>::max(), y0 = x0;
  std::int64_t x1 = std::numeric_limits<std::int64_t>::min(), y1 = x1;
  bool any = false;
  for (const ComponentRef& child : group.children) {
    if (!takesPart(*child)) continue;
    any = true;
    child->cachedTop = componentTop(*child);
    if (isRaisingMode(*child)) {
      const double top = child->topGap + child->cachedTop;
      if (top > m) m = top;
    }
    x0 = std::min(x0, child->cellX);
    y0 = std::min(y0, child->cellY);
    // Field sides are at most kMaxGridSide, so only the sum with cellX can overflow.
    x1 = std::max(x1, subOrOverflow(child->cellX, 1 - child->field->w));
    y1 = std::max(y1, subOrOverflow(child->cellY, 1 - child->field->h));
  }
  // With nothing to combine the group still gets a field, a single masked-out cell, and keeps its
  // position.
  if (!any) {
    group.field = newHeightGrid(1, 1, {relief.ox, relief.oy}, relief.cell, 0);
    group.mask.assign(1, 0);
    group.composedCellX = group.cellX;
    group.composedCellY = group.cellY;
    return;
  }
  // The box is checked against the grid limits before anything of the group changes.
  const std::int64_t spanX = subOrOverflow(x1, x0);
  const std::int64_t spanY = subOrOverflow(y1, y0);
  if (spanX >= kMaxGridSide || spanY >= kMaxGridSide) {
    throw OverflowError("height grid too large (" + std::to_string(spanX) + " + 1 x " +
                        std::to_string(spanY) + " + 1)");
  }
  const std::int64_t w = spanX + 1;
  const std::int64_t h = spanY + 1;
  HeightGridRef grid = newHeightGrid(w, h,
                                     {relief.ox + static_cast<double>(x0) * relief.cell,
                                      relief.oy + static_cast<double>(y0) * relief.cell},
                                     relief.cell, 0);
  std::vector<std::uint8_t> coverage(static_cast<std::size_t>(w * h), 0);
  for (const ComponentRef& child : group.children) {
    if (!takesPart(*child)) continue;
    // Raising children hang from the common level m by their gaps. Tops 3 and 2 with gaps 0 and 4
    // give m = 6 and shifts of 3 and 0.
    child->zShift = isRaisingMode(*child) ? m - child->topGap - child->cachedTop : 0;
    combineInto(*child, *grid, child->cellX - x0, child->cellY - y0, &coverage, {0, 0, w, h});
  }
  group.field = std::move(grid);
  group.mask = std::move(coverage);
  // Both pairs are set together so that the next composing does not take the new box corner for a
  // move.
  group.cellX = group.composedCellX = x0;
  group.cellY = group.composedCellY = y0;
}

void layoutComponentHeights(Relief& relief) {
  if (relief.legacyHeights) {
    for (const ComponentRef& c : relief.components) {
      if (!takesPart(*c)) continue;
      c->cachedTop = componentTop(*c);
      c->zShift = c->zOffset;
    }
    return;
  }
  // Visibility is left out on purpose of the test: a hidden raising component still holds its
  // sheet's height.
  const auto raising = [](const Component& c) { return c.field && isRaisingMode(c); };
  for (const ComponentRef& c : relief.components) {
    if (takesPart(*c)) c->cachedTop = componentTop(*c);
  }
  std::vector<bool> marked;
  for (const ComponentRef& c : relief.components) {
    if (!raising(*c)) continue;
    const auto k = static_cast<std::size_t>(componentSheet(relief, *c));
    if (marked.size() <= k) marked.resize(k + 1, false);
    marked[k] = true;
  }
  const std::size_t sheets = std::max(marked.size(), relief.planes.size());
  for (std::size_t k = 0; k < sheets; ++k) {
    // A sheet without raising components takes what linkedPlaneHeight gives now rather than
    // keeping a height from an earlier layout.
    if (k < marked.size() && marked[k]) continue;
    const auto i = static_cast<std::int64_t>(k);
    setSheetValue(relief.planes, i, linkedPlaneHeight(relief, i));
  }
  for (const ComponentRef& c : relief.components) {
    if (!raising(*c)) continue;
    const std::int64_t k = componentSheet(relief, *c);
    // A sheet that has a height keeps it. Otherwise the first component met sets it for the whole
    // sheet, from the link or else from the tallest top plus gap, at least 0.
    if (!std::isnan(planeHeight(relief, k))) continue;
    double plane = linkedPlaneHeight(relief, k);
    if (std::isnan(plane)) {
      plane = 0;
      for (const ComponentRef& o : relief.components) {
        if (!raising(*o) || componentSheet(relief, *o) != k) continue;
        // cachedTop was refreshed above only for components taking part, so the top of the others
        // is worked out here.
        const double top = (takesPart(*o) ? o->cachedTop : componentTop(*o)) + o->topGap;
        if (top > plane) plane = top;
      }
    }
    setSheetValue(relief.planes, k, plane);
  }
  double modelTop = std::numeric_limits<double>::quiet_NaN();
  for (const ComponentRef& c : relief.components) {
    if (!raising(*c) || !takesPart(*c)) continue;
    const double plane = planeHeight(relief, componentSheet(relief, *c));
    // The plane stays put and the gap absorbs changes of the top: with plane 5, a top growing from
    // 3 to 4 takes the gap from 2 to 1.
    c->topGap = plane - c->cachedTop;
    // modelTop starts as NaN, and the negated comparison lets the first plane replace it.
    if (!std::isnan(plane) && !(plane <= modelTop)) modelTop = plane;
  }
  if (std::isnan(modelTop)) {
    modelTop = planeHeight(relief, relief.activeSheet);
    if (std::isnan(modelTop)) modelTop = 0;
  }
  relief.modelTop = modelTop;
  for (const ComponentRef& c : relief.components) {
    if (!takesPart(*c)) continue;
    // Since topGap is the plane less the top, the shift comes to modelTop less the plane: 8 and 5
    // give 3 for each raising component of that sheet, whatever its own top.
    c->zShift = isRaisingMode(*c) ? modelTop - c->topGap - c->cachedTop : 0;
  }
}

void composeRelief(Relief& relief) {
  if (!relief.composed || relief.composed->w != relief.width ||
      relief.composed->h != relief.height) {
    relief.composed =
        newHeightGrid(relief.width, relief.height, {relief.ox, relief.oy}, relief.cell, 0);
  }
  std::ranges::fill(relief.composed->data, 0.0f);
  composeGroups(relief);
  layoutComponentHeights(relief);
  if (relief.generation == std::numeric_limits<std::int64_t>::max()) {
    throw OverflowError("relief generation overflows");
  }
  // List order matters: from 0, adding 2 and then multiplying by 3 gives 6, the other way round 2.
  for (const ComponentRef& c : relief.components) {
    if (takesPart(*c)) {
      combineInto(*c, *relief.composed, c->cellX, c->cellY, nullptr,
                  {0, 0, relief.composed->w, relief.composed->h});
    }
  }
  // Cleared only after all combining, so an exception on the way leaves a dirty relief dirty and
  // the next refresh tries again.
  relief.dirty = false;
  ++relief.generation;
}

void setComponentLevel(Relief& relief, Component& c, double level) {
  if (!std::isfinite(level)) return;
  const ComponentZRange now = componentZRange(relief, c);
  // Up the groups a change of the top gap shows through their z scales.
  const double scale = std::abs(now.scale) > 1e-12 ? now.scale : 1;
  // The level is wanted in outer heights but topGap is stored before the scale: from gap 2 to
  // level 5 at scale 0.5 adds 6. A scale near 0 counts as 1 to keep the step finite.
  const double step = (level - now.gap) / scale;
  if (!std::isfinite(step) || std::abs(step) < 1e-12) return;
  c.topGap += step;
  composeGroups(relief);
  relief.dirty = true;
}

}  // namespace torlen
