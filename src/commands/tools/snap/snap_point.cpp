/*
 * Turns a raw pointer position into the point or displacement a tool uses. Snapping works down a
 * ranking: the nearest feature point, then a guide line, then the grid, each asked only when the
 * one before gave nothing. Feature points come from the stock, the origin and visible objects near
 * the pointer, including crossings found on flattened outlines. The Shift lock of a drawn line
 * takes the snapped point as input and writes the constraint guide kept in the app state.
 */
#include <algorithm>
#include <cmath>
#include <vector>

#include "base/constants.h"
#include "commands/tools/pick/pick.h"
#include "commands/tools/snap/snap.h"
#include "document/object_query.h"
#include "document/stock.h"
#include "geometry/core/snap.h"
#include "geometry/path/path.h"
#include "geometry/polygon/polyline.h"
#include "state/app_state.h"

namespace torlen {

namespace {

// The pairwise crossing test stops taking edges past this many.
constexpr std::size_t kSnapEdgeCap = 400;

struct SnapEdge {
  Vec2 a, b;
};

bool usableSpacing(double s) { return std::isfinite(s) && s > 0; }

// Halves go away from zero: with spacing 10, 15 becomes 20 and -15 becomes -20. A spacing of 0
// would divide by zero, so callers test usableSpacing first.
double roundToGrid(double v, double spacing) { return std::round(v / spacing) * spacing; }

bool growContains(const Rect& b, double r, Vec2 p) {
  return p.x >= b.minX - r && p.x <= b.maxX + r && p.y >= b.minY - r && p.y <= b.maxY + r;
}

// The square already reaches r from the pointer, so this passes boxes up to 2r away on each axis;
// exact distances are checked later in snapPoint.
bool growOverlaps(const Rect& b, double r, const Rect& square) {
  return b.maxX + r >= square.minX && b.minX - r <= square.maxX && b.maxY + r >= square.minY &&
         b.minY - r <= square.maxY;
}

bool edgeOverlaps(Vec2 a, Vec2 b, const Rect& square) {
  return std::max(a.x, b.x) >= square.minX && std::min(a.x, b.x) <= square.maxX &&
         std::max(a.y, b.y) >= square.minY && std::min(a.y, b.y) <= square.maxY;
}

// The nearest guide strictly within r along one axis; NaN for none.
double nearestGuide(const std::vector<Guide>& guides, bool vertical, double v, double r) {
  double best = r, pos = kNaN;
  for (const Guide& g : guides) {
    if (g.v != vertical || !std::isfinite(g.pos)) continue;
    const double d = std::abs(v - g.pos);
    if (d < r && d < best) {
      best = d;
      pos = g.pos;
    }
  }
  return pos;
}

void addObjectPoints(const DocObject& object, const Rect& b, std::vector<Vec2>& out) {
  forEachObjectPath(object, [&](const Path& path) {
    for (const Vertex& v : path.verts) out.push_back(v.p);
    const int n = segmentCount(path);
    for (int i = 0; i < n; ++i) out.push_back(segmentPoint(path, i, 0.5));
  });
  if (!isEmpty(b)) out.push_back({(b.minX + b.maxX) / 2, (b.minY + b.maxY) / 2});
}

void addObjectEdges(const DocObject& object, double flatten, const Rect& square,
                    std::vector<SnapEdge>& edges) {
  forEachObjectPath(object, [&](const Path& path) {
    // The list stops at 401 edges, which bounds the pairwise test at 80200 pairs.
    if (edges.size() > kSnapEdgeCap) return;
    const Polyline line = flattenPath(path, flatten);
    const std::size_t n = line.size();
    // A closed line has one more edge, from the last point back to the first: four points give 4
    // edges closed and 3 open.
    const std::size_t count = n < 2 ? 0 : (path.closed ? n : n - 1);
    for (std::size_t i = 0; i < count && edges.size() <= kSnapEdgeCap; ++i) {
      const Vec2 a = line[i], b = line[(i + 1) % n];
      if (edgeOverlaps(a, b, square)) edges.push_back({a, b});
    }
  });
}

// The radius plays no part here: with a usable grid switched on, the point moves to a grid node
// however far away and counts as snapped.
SnapResult snapToGrid(const AppState& app, Vec2 p) {
  const Settings& s = app.settings;
  if (!s.snapGrid || !usableSpacing(s.gridSpacing)) return {p, false};
  return {{roundToGrid(p.x, s.gridSpacing), roundToGrid(p.y, s.gridSpacing)}, true};
}

double gridAxis(const AppState& app, double v) {
  const Settings& s = app.settings;
  return s.snapGrid && usableSpacing(s.gridSpacing) ? roundToGrid(v, s.gridSpacing) : v;
}

}  // namespace

SnapResult snapPoint(AppState& app, Vec2 p, double radius, bool skipSelected) {
  if (!isFinitePoint(p)) return {p, false};
  const Settings& settings = app.settings;
  if (!settings.snapObjects) return snapToGrid(app, p);
  const Document& doc = *app.doc;
  const double r = radius;
  std::vector<Vec2> candidates;
  const Rect stock = stockRect(doc.job);
  candidates.push_back({stock.minX, stock.minY});
  candidates.push_back({stock.maxX, stock.maxY});
  candidates.push_back({stock.minX, stock.maxY});
  candidates.push_back({stock.maxX, stock.minY});
  candidates.push_back({(stock.minX + stock.maxX) / 2, (stock.minY + stock.maxY) / 2});
  candidates.push_back({0, 0});
  const Rect square{p.x - r, p.y - r, p.x + r, p.y + r};
  // A quarter of the radius, but at least 0.01: radius 2 gives 0.5, radius 0.02 gives 0.01.
  const double flatten = std::max(r / 4, 0.01);
  std::vector<SnapEdge> edges;
  const ObjectFilter visible(doc, false);
  const std::vector<Rect>& boxes = topLevelBounds(doc);
  for (std::size_t i = 0; i < doc.objects.size(); ++i) {
    const DocObjectPtr& object = doc.objects[i];
    const Rect& b = boxes[i];
    if (!growOverlaps(b, r, square)) continue;
    if ((skipSelected && object->selected) || !visible(*object)) continue;
    // A vertex lies inside its object's box, so none can be within r once the pointer is outside
    // the grown box.
    if (growContains(b, r, p)) addObjectPoints(*object, b, candidates);
    addObjectEdges(*object, flatten, square, edges);
  }
  for (std::size_t i = 0; i < edges.size(); ++i) {
    for (std::size_t j = i + 1; j < edges.size(); ++j) {
      const SegmentCrossing c = segmentsCross(edges[i].a, edges[i].b, edges[j].a, edges[j].b);
      // Neighbouring edges of an outline meet at their shared end, at t near 0 or 1; dropping
      // those keeps the flattened points from becoming candidates.
      if (c.found && c.t > 1e-6 && c.t < 0.999999)
        candidates.push_back(edges[i].a + (edges[i].b - edges[i].a) * c.t);
    }
  }
  // Starting at r makes the limit strict, and on a tie the earlier candidate stays. The pointer
  // nearest refers into candidates, so nothing may be added once this search begins.
  double best = r;
  const Vec2* nearest = nullptr;
  for (const Vec2& c : candidates) {
    if (!isFinitePoint(c)) continue;
    const double d = length(c - p);
    if (d < best) {
      best = d;
      nearest = &c;
    }
  }
  if (nearest) return {*nearest, true};
  if (settings.showRulers && !doc.guides.empty()) {
    const double x = nearestGuide(doc.guides, true, p.x, r);
    const double y = nearestGuide(doc.guides, false, p.y, r);
    // Two guides give their crossing; one guide leaves the other axis to the grid. With a guide at
    // x = 50, radius 2 and grid spacing 10, (51, 23) becomes (50, 20).
    if (!std::isnan(x)) return {{x, std::isnan(y) ? gridAxis(app, p.y) : y}, true};
    if (!std::isnan(y)) return {{gridAxis(app, p.x), y}, true};
  }
  return snapToGrid(app, p);
}

DrawingAnchor drawingAnchor(const AppState& app) {
  const std::vector<Vec2>& placed = app.hover.drawPoints;
  switch (app.view.drawTool) {
    case dtPolygon:
    case dtStar:
      if (app.pointer.viewDrag == dsToolDrag || app.pointer.viewDrag == 24)
        return {true, app.pointer.dragStart};
      return {};
    case dtPolyline:
    case dtBezier:
      if (!placed.empty()) return {true, placed.back()};
      return {};
    case dtMeasure:
    case dtArc:
    case dtDimension:
      if (placed.size() == 1) return {true, placed.front()};
      return {};
    default:
      return {};
  }
}

Vec2 constrainDrawPoint(AppState& app, Vec2 raw, Vec2 snapped, bool didSnap, bool shift) {
  const DrawingAnchor anchor = drawingAnchor(app);
  if (anchor.found && shift) {
    const Vec2 a = anchor.point;
    const SnappedVector v = snapTo45(raw - a);
    app.constraintGuide = {true, a, stockTopZ(app.doc->job), v.angle};
    if (!didSnap) return a + v.w;
    // Projects the snapped feature onto the locked line: anchor (0, 0), feature (10, 8) and 45
    // degrees give (9, 9).
    const Vec2 u{std::cos(v.angle), std::sin(v.angle)};
    return a + u * dot(snapped - a, u);
  }
  const DrawTool tool = app.view.drawTool;
  // These ranges depend on the order of the DrawTool values; tools outside them leave the guide as
  // it is.
  if ((tool >= dtRectangle && tool <= dtMeasure) || (tool >= dtArc && tool <= dtFreehand))
    app.constraintGuide.shown = false;
  return snapped;
}

Vec2 constrainMove(AppState& app, Vec2 delta, bool shift, bool ctrl, Vec2 origin, double z,
                   bool gridAllowed) {
  if (shift) {
    const SnappedVector v = snapTo45(delta);
    app.constraintGuide = {true, origin, z, v.angle};
    return v.w;
  }
  app.constraintGuide.shown = false;
  const Settings& s = app.settings;
  // Ctrl inverts the grid setting. The displacement is rounded, not the position: with spacing 10,
  // a drag of 14 takes an object from 3 to 13.
  if (gridAllowed && ctrl != s.snapGrid && usableSpacing(s.gridSpacing))
    return {roundToGrid(delta.x, s.gridSpacing), roundToGrid(delta.y, s.gridSpacing)};
  return delta;
}

bool drawingAwaitsPoint(const AppState& app) {
  return !(app.view.drawTool == dtMeasure && app.hover.drawPoints.size() >= 2);
}

}  // namespace torlen
