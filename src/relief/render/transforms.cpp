/*
 * Rotates, mirrors and scales components about a pivot. Each public operation builds a 2x2 matrix
 * plus a fallback that works directly on the field, and transformAny sends groups and leaves
 * different ways. A leaf is first rendered again from its linked source with the matrices
 * multiplied, so repeated operations do not resample resampled heights; the fallback runs if that
 * fails. A group is transformed through its leaves and composed again, with its former state
 * restored on an exception.
 */
#include <algorithm>
#include <cmath>
#include <functional>

#include "relief/compose.h"
#include "relief/render/render_steps.h"

namespace torlen {
namespace {

constexpr double kTransformPi = 3.141592653589793;

bool allFinite(std::initializer_list<double> values) {
  return std::ranges::all_of(values, [](double v) { return std::isfinite(v); });
}

Vec2 timesMatrix(const double t[4], Vec2 v) {
  return {t[0] * v.x + t[1] * v.y, t[2] * v.x + t[3] * v.y};
}

Vec2 reliefOriginOf(const Component& c) {
  const HeightGrid& f = *c.field;
  return {f.ox - static_cast<double>(c.cellX) * f.cell,
          f.oy - static_cast<double>(c.cellY) * f.cell};
}

// A new field for the component at (cellX, cellY), its origin kept on the relief's lattice.
void installTransformedField(Component& c, HeightGridRef field, std::vector<std::uint8_t> mask,
                             std::int64_t cellX, std::int64_t cellY) {
  // Must be read before the field and its cell position are replaced.
  const Vec2 origin = reliefOriginOf(c);
  field->cell = c.field->cell;
  field->ox = origin.x + static_cast<double>(cellX) * field->cell;
  field->oy = origin.y + static_cast<double>(cellY) * field->cell;
  c.field = std::move(field);
  c.mask = std::move(mask);
  c.cellX = cellX;
  c.cellY = cellY;
}

void quarterTurnField(Component& c, bool anticlockwise) {
  const HeightGrid& f = *c.field;
  const std::int64_t w = f.w;
  const std::int64_t h = f.h;
  auto turned = std::make_shared<HeightGrid>(f);
  turned->w = h;
  turned->h = w;
  std::vector<std::uint8_t> mask(c.mask.size());
  const bool masked = c.mask.size() == f.data.size();
  for (std::int64_t y = 0; y < w; ++y) {
    for (std::int64_t x = 0; x < h; ++x) {
      // Index of the old cell that lands on (x, y). For a field 3 wide and 2 high turned
      // anticlockwise, new cell (0, 0) comes from index 3, the first cell of the old second row.
      const std::int64_t from = anticlockwise ? y + (h - 1 - x) * w : (w - 1 - y) + x * w;
      const auto to = static_cast<std::size_t>(x + y * h);
      turned->data[to] = f.data[static_cast<std::size_t>(from)];
      if (masked) mask[to] = c.mask[static_cast<std::size_t>(from)];
    }
  }
  if (!masked) mask = c.mask;
  const double wd = static_cast<double>(w);
  const double hd = static_cast<double>(h);
  // Keeps the centre in place as width and height swap. If they differ by an odd number the exact
  // position is a half cell and gets rounded: cellX 10 with w = 3 and h = 2 gives 10.5, hence 11.
  installTransformedField(c, std::move(turned), std::move(mask),
                          nearestCell(static_cast<double>(c.cellX) + wd / 2 - hd / 2),
                          nearestCell(static_cast<double>(c.cellY) + hd / 2 - wd / 2));
}

void mirrorField(Component& c, bool leftRight) {
  const HeightGrid& f = *c.field;
  auto mirrored = std::make_shared<HeightGrid>(f);
  std::vector<std::uint8_t> mask = c.mask;
  const bool masked = mask.size() == f.data.size();
  for (std::int64_t y = 0; y < f.h; ++y) {
    for (std::int64_t x = 0; x < f.w; ++x) {
      const std::int64_t from = leftRight ? (f.w - 1 - x) + y * f.w : x + (f.h - 1 - y) * f.w;
      const auto to = static_cast<std::size_t>(x + y * f.w);
      mirrored->data[to] = f.data[static_cast<std::size_t>(from)];
      if (masked) mask[to] = c.mask[static_cast<std::size_t>(from)];
    }
  }
  installTransformedField(c, std::move(mirrored), std::move(mask), c.cellX, c.cellY);
}

void rotateFieldAnyAngle(Component& c, double angle) {
  PlacedGrid r = rotateGrid(*c.field, c.mask, c.cellX, c.cellY, angle, 1);
  installTransformedField(c, std::move(r.grid), std::move(r.mask), r.cellX, r.cellY);
}

void scaleField(Component& c, double sx, double sy) {
  GridWithMask r = resampleGridScaled(*c.field, c.mask, sx, sy, 1);
  const double w = static_cast<double>(c.field->w);
  const double h = static_cast<double>(c.field->h);
  // The centre is kept to the nearest cell: a field 4 wide at cell 10 that becomes 8 wide starts
  // at 8.
  const std::int64_t x =
      nearestCell(static_cast<double>(c.cellX) + w / 2 - static_cast<double>(r.grid->w) / 2);
  const std::int64_t y =
      nearestCell(static_cast<double>(c.cellY) + h / 2 - static_cast<double>(r.grid->h) / 2);
  installTransformedField(c, std::move(r.grid), std::move(r.mask), x, y);
}

// A leaf: through its link, else the fallback on its field. A fallback that raises leaves the
// component as it was.
void transformLeaf(Component& c, const double t[4], Vec2 pivot,
                   const std::function<void(Component&)>& fallback) {
  // transformComponent may give the component a new link and still return false, so the old link
  // is kept here for the restore.
  const SourceLinkRef before = c.src;
  if (transformComponent(c, t, pivot, {0, 0})) return;
  try {
    fallback(c);
  } catch (...) {
    c.src = before;
    throw;
  }
}

// Descends into nested groups and lists just the leaves that have a field. The pointers do not own
// the components, so the children must stay in place while the list is used.
void collectGroupLeaves(Component& c, std::vector<Component*>& out) {
  for (const ComponentRef& child : c.children) {
    if (hasChildren(*child)) {
      collectGroupLeaves(*child, out);
    } else if (child->field) {
      out.push_back(child.get());
    }
  }
}

// Copying a Component shares its field, so the copy would follow later changes to the field's
// origin. That is why ox and oy are saved as separate numbers.
struct SavedComponentState {
  Component* c;
  Component state;
  double ox;
  double oy;
};

void saveComponentState(Component& c, std::vector<SavedComponentState>& out) {
  out.push_back({&c, c, c.field ? c.field->ox : 0, c.field ? c.field->oy : 0});
  for (const ComponentRef& child : c.children) saveComponentState(*child, out);
}

// A group turns through its leaves about the group's pivot: a linked leaf renders with that
// pivot, any other leaf takes the fallback about its own centre and moves by whole cells so its
// centre follows. Then the group is composed again, so its children never move a second time.
void transformGroup(Component& group, const double t[4], bool quarterTurn,
                    const std::function<void(Component&)>& fallback) {
  std::vector<SavedComponentState> saved;
  saveComponentState(group, saved);
  try {
    const double cell = group.field->cell;
    Relief lattice;
    lattice.cell = cell;
    const Vec2 origin = reliefOriginOf(group);
    lattice.ox = origin.x;
    lattice.oy = origin.y;
    // Composed first so that the pivot is taken from a group field that matches its present
    // children.
    composeGroup(lattice, group);
    const Vec2 centre = componentCentre(group);
    const Vec2 pivot = quarterTurn ? rotationPivot(centre, group.field->w, group.field->h) : centre;
    std::vector<Component*> leaves;
    collectGroupLeaves(group, leaves);
    for (Component* leaf : leaves) {
      // The link is tested here because transformComponent would otherwise create one from the
      // leaf's field, and an unlinked leaf is meant to take the fallback.
      if (componentCacheValid(*leaf) && transformComponent(*leaf, t, pivot, {0, 0})) continue;
      const Vec2 before = componentCentre(*leaf);
      const Vec2 d = timesMatrix(t, {before.x - pivot.x, before.y - pivot.y});
      fallback(*leaf);
      const Vec2 after = componentCentre(*leaf);
      // The centre is read again after the fallback, which may have rounded it, and the leaf then
      // moves the remaining distance to the nearest whole cell.
      shiftComponent(*leaf, nearestCell(pivot.x + d.x - after.x),
                     nearestCell(pivot.y + d.y - after.y));
    }
    composeGroup(lattice, group);
  } catch (...) {
    for (SavedComponentState& s : saved) {
      *s.c = std::move(s.state);
      if (s.c->field) {
        s.c->field->ox = s.ox;
        s.c->field->oy = s.oy;
      }
    }
    throw;
  }
}

// A group ignores the pivot passed in and works out its own after composing.
void transformAny(Component& c, const double t[4], Vec2 pivot, bool quarterTurn,
                  const std::function<void(Component&)>& fallback) {
  if (hasChildren(c)) {
    transformGroup(c, t, quarterTurn, fallback);
  } else {
    transformLeaf(c, t, pivot, fallback);
  }
}

}  // namespace

// When w and h differ by an odd number, a quarter turn about the exact centre would leave the
// edges on half cells, so the pivot moves half a cell along one axis. A 3 by 2 field at (0, 0) has
// centre (1.5, 1), k = 2 and pivot (1, 1). Turned, its centre is (1, 1.5) and the pivot is again
// (1, 1), so four turns bring it back to its start.
Vec2 rotationPivot(Vec2 centre, std::int64_t w, std::int64_t h) {
  if ((w - h) % 2 == 0) return centre;
  // fmod keeps the sign, so an odd negative k gives -1, which still counts as odd.
  const auto shift = [](double k) { return std::fmod(k, 2.0) != 0 ? 0.5 : -0.5; };
  if (w % 2 != 0) {
    const double k = std::floor(centre.x) + std::round(centre.y);
    centre.x += shift(k);
  } else {
    const double k = std::round(centre.x) + std::floor(centre.y);
    centre.y += shift(k);
  }
  return centre;
}

bool transformComponent(Component& c, const double t[4], Vec2 pivot, Vec2 offset) {
  if (!c.field || hasChildren(c)) return false;
  if (!allFinite({t[0], t[1], t[2], t[3], pivot.x, pivot.y, offset.x, offset.y})) return false;
  ensureSourceLink(c);
  // This reference keeps the old link alive during the render, which replaces c.src while m and
  // link->source are still in use.
  const SourceLinkRef link = c.src;
  const double* m = link->m;
  // t times m: the new transform is applied after the placement the source already has.
  const double mm[4] = {t[0] * m[0] + t[1] * m[2], t[0] * m[1] + t[1] * m[3],
                        t[2] * m[0] + t[3] * m[2], t[2] * m[1] + t[3] * m[3]};
  const Vec2 centre = placedSourceCentre(c);
  const Vec2 d = timesMatrix(t, {centre.x - pivot.x, centre.y - pivot.y});
  const Vec2 target{d.x + pivot.x + offset.x, d.y + pivot.y + offset.y};
  return renderComponentFromSource(c, link->source, mm, target, link->z, link->base, c.field->cell,
                                   reliefOriginOf(c));
}

void rotateComponent90(Component& c, bool anticlockwise) {
  if (!c.field) return;
  const double acw[4] = {0, -1, 1, 0};
  const double cw[4] = {0, 1, -1, 0};
  const double* t = anticlockwise ? acw : cw;
  const Vec2 pivot = rotationPivot(componentCentre(c), c.field->w, c.field->h);
  transformAny(c, t, pivot, true,
               [anticlockwise](Component& leaf) { quarterTurnField(leaf, anticlockwise); });
}

void rotateComponent(Component& c, double angle) {
  if (!c.field || !std::isfinite(angle)) return;
  // fmod keeps the sign of the angle, so -90 becomes 270 and turns clockwise. Multiples of 90 go
  // to rotateComponent90 for its whole-number matrix and lattice pivot.
  double a = std::fmod(angle, 360.0);
  if (a < 0) a += 360;
  if (std::abs(a) < 1e-9 || std::abs(a - 360) < 1e-9) return;
  if (std::abs(a - 90) < 1e-9) return rotateComponent90(c, true);
  if (std::abs(a - 270) < 1e-9) return rotateComponent90(c, false);
  if (std::abs(a - 180) < 1e-9) {
    rotateComponent90(c, true);
    rotateComponent90(c, true);
    return;
  }
  const double r = a * kTransformPi / 180;
  const double t[4] = {std::cos(r), -std::sin(r), std::sin(r), std::cos(r)};
  transformAny(c, t, componentCentre(c), false,
               [a](Component& leaf) { rotateFieldAnyAngle(leaf, a); });
}

void mirrorComponentX(Component& c) {
  if (!c.field) return;
  const double t[4] = {-1, 0, 0, 1};
  transformAny(c, t, componentCentre(c), false, [](Component& leaf) { mirrorField(leaf, true); });
}

void mirrorComponentY(Component& c) {
  if (!c.field) return;
  const double t[4] = {1, 0, 0, -1};
  transformAny(c, t, componentCentre(c), false, [](Component& leaf) { mirrorField(leaf, false); });
}

void scaleComponent(Component& c, double sx, double sy) {
  // The negated tests also refuse NaN. Negative factors are refused as well; mirroring has its own
  // functions.
  if (!c.field || !(sx > 0) || !(sy > 0) || !std::isfinite(sx) || !std::isfinite(sy)) return;
  if (std::abs(sx - 1) < 1e-9 && std::abs(sy - 1) < 1e-9) return;
  const double t[4] = {sx, 0, 0, sy};
  transformAny(c, t, componentCentre(c), false,
               [sx, sy](Component& leaf) { scaleField(leaf, sx, sy); });
}

}  // namespace torlen
