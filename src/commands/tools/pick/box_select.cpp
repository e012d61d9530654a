#include <algorithm>
#include <cmath>
#include <vector>

#include "commands/components/components.h"
#include "commands/tools/pick/pick.h"
#include "document/object_query.h"
#include "document/selection.h"
#include "geometry/path/path.h"
#include "state/app_state.h"

namespace torlen {

namespace {

bool boxesOverlap(const Rect& a, const Rect& b) {
  return a.maxX >= b.minX && a.minX <= b.maxX && a.maxY >= b.minY && a.minY <= b.maxY;
}

bool boxInside(const Rect& inner, const Rect& outer) {
  return inner.minX >= outer.minX && inner.maxX <= outer.maxX && inner.minY >= outer.minY &&
         inner.maxY <= outer.maxY;
}

// The world box of a component's whole grid.
Rect gridBoxOf(const Relief& relief, const Component& c) {
  const double x0 = static_cast<double>(c.cellX) * relief.cell + relief.ox;
  const double y0 = static_cast<double>(c.cellY) * relief.cell + relief.oy;
  return {x0, y0, x0 + static_cast<double>(c.field->w) * relief.cell,
          y0 + static_cast<double>(c.field->h) * relief.cell};
}

// floor(v) - offset as a cell index; false for a value that is not finite or beyond 2^62.
bool boxCellIndex(double v, std::int64_t offset, std::int64_t& out) {
  if (!floorCellIndex(v, out)) return false;
  out -= offset;
  return true;
}

// The flattening of the exact test.
constexpr double kTouchTolerance = 0.01;

// pathIntersectsRect at kTouchTolerance, a segment at a time: the flattened points of a curve
// lie on it, so a segment whose box misses rect adds nothing and one whose box lies inside rect
// touches it; only the segments across rect's edge are flattened. A Bezier piece, inside the
// box of its control points, stands as its chord once that box misses rect or lies inside it:
// the chord answers as the piece's flattening would.
bool pathTouchesRect(const Path& path, const Rect& rect) {
  const std::size_t n = path.verts.size();
  if (n == 0) return false;
  if (n == 1) {
    const Vec2 p = path.verts[0].p;
    return p.x >= rect.minX && p.x <= rect.maxX && p.y >= rect.minY && p.y <= rect.maxY;
  }
  const ChordOnlyFn decided = [&rect](Vec2 p0, Vec2 c1, Vec2 c2, Vec2 p3) {
    const Rect hull = {std::min({p0.x, c1.x, c2.x, p3.x}), std::min({p0.y, c1.y, c2.y, p3.y}),
                       std::max({p0.x, c1.x, c2.x, p3.x}), std::max({p0.y, c1.y, c2.y, p3.y})};
    return !boxesOverlap(hull, rect) || boxInside(hull, rect);
  };
  Path piece = newPath(false);
  Polyline points;
  const int segments = segmentCount(path);
  for (int i = 0; i < segments; ++i) {
    const Vertex& v = path.verts[static_cast<std::size_t>(i)];
    const Vec2 b = path.verts[static_cast<std::size_t>(i + 1) % n].p;
    const bool curve = v.kind == skBezier || (v.kind == skArc && std::abs(v.bulge) >= 1e-12);
    if (!curve) {
      if (segmentIntersectsRect(v.p, b, rect)) return true;
      continue;
    }
    points.clear();
    if (v.kind == skArc) {
      const Rect box = includePoint(includePoint(arcBounds(v.p, b, v.bulge), v.p), b);
      if (!boxesOverlap(box, rect)) continue;
      if (boxInside(box, rect)) return true;
      flattenArc(v.p, b, v.bulge, kTouchTolerance, points, true);
    } else {
      piece.verts.assign(2, v);
      piece.verts[1].p = b;
      points = flattenPathWithin(piece, kTouchTolerance, decided);
    }
    for (std::size_t j = 0; j + 1 < points.size(); ++j)
      if (segmentIntersectsRect(points[j], points[j + 1], rect)) return true;
  }
  return false;
}

}  // namespace

bool objectTouchesRect(const DocObject& object, const Rect& rect) {
  if (object.kind == okBitmap) return boxesOverlap(bitmapRect(object), rect);
  if (isEmpty(rect)) return false;
  bool touches = false;
  forEachObjectPath(object, [&](const Path& path) {
    if (!touches) touches = pathTouchesRect(path, rect);
  });
  return touches;
}

CellSpan componentCellsInRect(const AppState& app, const Component& c, const Rect& rect) {
  if (!app.relief || !c.field) return {};
  const Relief& relief = *app.relief;
  CellSpan s;
  if (!boxCellIndex((rect.minX - relief.ox) / relief.cell, c.cellX, s.i0) ||
      !boxCellIndex((rect.maxX - relief.ox) / relief.cell, c.cellX, s.i1) ||
      !boxCellIndex((rect.minY - relief.oy) / relief.cell, c.cellY, s.j0) ||
      !boxCellIndex((rect.maxY - relief.oy) / relief.cell, c.cellY, s.j1))
    return {};
  s.i0 = std::max<std::int64_t>(s.i0, 0);
  s.j0 = std::max<std::int64_t>(s.j0, 0);
  s.i1 = std::min(s.i1, c.field->w - 1);
  s.j1 = std::min(s.j1, c.field->h - 1);
  s.valid = true;
  return s;
}

bool componentTouchesRect(const AppState& app, const Component& c, const Rect& rect) {
  if (!app.relief || !c.field) return false;
  const Rect box = gridBoxOf(*app.relief, c);
  if (!boxesOverlap(box, rect)) return false;
  if (boxInside(box, rect) || c.mask.empty()) return true;
  const CellSpan s = componentCellsInRect(app, c, rect);
  if (!s.valid) return false;
  for (std::int64_t j = s.j0; j <= s.j1; ++j)
    for (std::int64_t i = s.i0; i <= s.i1; ++i)
      if (c.mask[static_cast<std::size_t>(j * c.field->w + i)] != 0) return true;
  return false;
}

Rect componentBounds2D(const AppState& app, const Component& c) {
  if (!app.relief || !c.field) return emptyRect();
  const Relief& relief = *app.relief;
  if (c.mask.empty()) return gridBoxOf(relief, c);
  const HeightGrid& g = *c.field;
  std::int64_t i0 = g.w, j0 = g.h, i1 = -1, j1 = -1;
  for (std::int64_t j = 0; j < g.h; ++j)
    for (std::int64_t i = 0; i < g.w; ++i)
      if (c.mask[static_cast<std::size_t>(j * g.w + i)] != 0) {
        i0 = std::min(i0, i);
        i1 = std::max(i1, i);
        j0 = std::min(j0, j);
        j1 = std::max(j1, j);
      }
  if (i1 < 0) return emptyRect();
  const auto worldX = [&](std::int64_t i) {
    return static_cast<double>(c.cellX + i) * relief.cell + relief.ox;
  };
  const auto worldY = [&](std::int64_t j) {
    return static_cast<double>(c.cellY + j) * relief.cell + relief.oy;
  };
  return {worldX(i0), worldY(j0), worldX(i1 + 1), worldY(j1 + 1)};
}

void boxSelect(AppState& app, const Rect& rect, bool crossing, bool add, bool components) {
  Document& doc = *app.doc;
  if (!add && components) {
    app.componentSelection.ids.clear();
    app.componentSelection.primary = 0;
    app.pointer.primaryComponent = 0;
  }
  if (!doc.objects.empty()) {
    // The kept boxes decide before an object is read: one that misses rect can neither meet it
    // nor lie inside it, and one inside rect is taken without testing its paths.
    std::vector<std::size_t> hits;
    const std::vector<Rect>& boxes = topLevelBoxesOverlapping(doc, rect, hits);
    const ObjectFilter selectable(doc, true);
    std::erase_if(hits, [&](std::size_t i) {
      const bool inside = boxInside(boxes[i], rect);
      if (!crossing && !inside) return true;
      const DocObject& object = *doc.objects[i];
      return !selectable(object) || (!inside && !objectTouchesRect(object, rect));
    });
    replaceTopLevelSelection(doc, hits, add);
  }
  if (!components || !app.relief) return;
  const std::vector<ComponentRef> top = app.relief->components;
  for (const ComponentRef& c : top) {
    if (!c || !c->visible || c->hidden || !c->field || c->field->w <= 0 || c->field->h <= 0)
      continue;
    const bool taken = crossing ? componentTouchesRect(app, *c, rect)
                                : boxInside(componentBounds2D(app, *c), rect) &&
                                      !isEmpty(componentBounds2D(app, *c));
    const std::vector<std::int64_t>& ids = app.componentSelection.ids;
    // selectComponent with add toggles: a component already selected stays as it is.
    if (taken && std::find(ids.begin(), ids.end(), c->id) == ids.end())
      selectComponent(app, c->id, true);
  }
}

}  // namespace torlen
