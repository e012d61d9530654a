/*
 * Turns clicks of the drawing tools into points and, once a curve is complete, into vectors of the
 * document. drawingClick dispatches on the active tool: Polyline, Measure, Arc and Dimension
 * gather their points in the one shared list app.hover.drawPoints, while Bezier keeps a path of
 * its own in app.drawTools. It answers true for the tools that go on with a drag after the press
 * and false where the click is complete in itself. Paths finished here go through
 * createVectorIfPath to createVectorObject, which records the undo step before it touches the
 * document.
 */
#include <cmath>
#include <numbers>
#include <string>

#include "commands/end_tool.h"
#include "commands/tools/dimension/dimension.h"
#include "commands/tools/draw/draw.h"
#include "commands/tools/text/text.h"
#include "document/object_edit.h"
#include "document/selection.h"
#include "document/undo.h"
#include "document/units.h"
#include "geometry/edit/freehand.h"
#include "geometry/path/arc.h"
#include "geometry/path/path_build.h"
#include "state/app_state.h"
#include "ui/core/core.h"
#include "ui/widgets/expression.h"

namespace torlen {

namespace {

// Reach around an end of the curve, multiplied by the UI scale in nearEnds: at scale 2 it is 20.
constexpr double kNearEndPixels = 10;

void clearBezier(AppState& app) {
  app.drawTools.bezierPath = Path();
  app.drawTools.bezierPulling = false;
}

// Polyline clicks: close on the first point, finish open on a double-click or the last point.
void polylineClick(AppState& app, Vec2 point, bool nearFirst, bool doubleClick, bool nearLast) {
  std::vector<Vec2>& points = app.hover.drawPoints;
  // Closing needs three points. With two, a click near the first falls through and may still
  // finish the line or add a point.
  if (nearFirst && points.size() > 2) {
    createVectorIfPath(app, pathFromPoints(points, true), "Polyline");
    points.clear();
  } else if (doubleClick) {
    // The double-click's own point was added by its first click.
    if (points.size() >= 2) createVectorIfPath(app, pathFromPoints(points, false), "Polyline");
    points.clear();
  } else if (nearLast) {
    // With a single point, a click near it changes nothing and the point stays.
    if (points.size() >= 2) {
      createVectorIfPath(app, pathFromPoints(points, false), "Polyline");
      points.clear();
    }
  } else {
    points.push_back(point);
  }
}

void measureClick(AppState& app, Vec2 point) {
  std::vector<Vec2>& points = app.hover.drawPoints;
  // A third click starts over: the finished pair goes and the click becomes the first point of the
  // next one.
  if (points.size() >= 2) points.clear();
  points.push_back(point);
  if (points.size() == 2) {
    app.constraintGuide.shown = false;
    showStatus(app, measureText(app.doc->job, points[0], points[1]));
  }
}

void arcClick(AppState& app, Vec2 point) {
  std::vector<Vec2>& points = app.hover.drawPoints;
  points.push_back(point);
  if (points.size() < 3) return;
  // The first two clicks are the ends of the arc, the third a point it passes through.
  const ThreePointArc arc = threePointArc(points[0], points[1], points[2]);
  points.clear();
  createVectorIfPath(app, arc.path, arc.isArc ? "Arc" : "Line");
}

void dimensionClick(AppState& app, Vec2 point) {
  std::vector<Vec2>& points = app.hover.drawPoints;
  points.push_back(point);
  if (static_cast<int>(points.size()) < dimensionClicks(app.drawTools.dimension.kind)) return;
  // Taken out first, so the shared list is already empty while createDimension runs. The clear is
  // needed because a moved-from vector has unspecified contents.
  const std::vector<Vec2> clicked = std::move(points);
  points.clear();
  createDimension(app, clicked);
}

bool bezierClick(AppState& app, Vec2 point, bool nearFirst, bool doubleClick, bool nearLast) {
  Path& path = app.drawTools.bezierPath;
  if (nearFirst && path.verts.size() > 2) {
    path.closed = true;
    createVectorIfPath(app, path, "Bezier");
    clearBezier(app);
  } else if (doubleClick) {
    if (path.verts.size() >= 2) {
      // The last node is dropped before the path is made: three nodes give a curve through the
      // first two, two nodes leave one and create nothing.
      path.verts.pop_back();
      if (path.verts.size() >= 2) createVectorIfPath(app, path, "Bezier");
    }
    clearBezier(app);
  } else if (nearLast) {
    if (path.verts.size() >= 2) {
      createVectorIfPath(app, path, "Bezier");
      clearBezier(app);
    }
  } else {
    Vertex node;
    // Both control points start on the node itself; bezierPulling lets the drag that follows move
    // them.
    node.p = point;
    node.c1 = point;
    node.c2 = point;
    path.verts.push_back(node);
    app.drawTools.bezierPulling = true;
    return true;
  }
  return false;
}

}  // namespace

DocObjectPtr createVectorObject(AppState& app, const Path& path, std::string_view name,
                                bool select) {
  Document& doc = *app.doc;
  // Recorded before the selection and the object list change, so that undo leads back to the state
  // before both.
  pushUndo(doc, "Create " + std::string(name.empty() ? std::string_view("vector") : name));
  if (select) deselectAll(doc);
  DocObjectPtr object = addPathObject(doc, path, std::string(name));
  object->selected = select;
  markDocumentChanged(app);
  return object;
}

void createVectorIfPath(AppState& app, const Path& path, std::string_view name) {
  if (path.verts.size() >= 2) createVectorObject(app, path, name, true);
}

NearEnds nearEnds(AppState& app, std::span<const Vec2> points, std::int64_t count,
                  const std::function<Vec2(Vec2)>& project, Vec2 pointer) {
  NearEnds near;
  // The count is capped at the span's size, so the index of the last point stays in range. With
  // one point both answers are the same.
  count = std::min<std::int64_t>(count, static_cast<std::int64_t>(points.size()));
  if (count <= 0 || !project) return near;
  const double scale = app.ui ? app.ui->scale : 1.0;
  const double limit = kNearEndPixels * scale;
  // Compared after projection, in the pointer's own space, so the reach does not depend on the
  // zoom.
  near.nearFirst = length(project(points[0]) - pointer) < limit;
  near.nearLast = length(project(points[static_cast<std::size_t>(count - 1)]) - pointer) < limit;
  return near;
}

std::vector<Vec2> bezierNodePoints(const Path& path) {
  std::vector<Vec2> points;
  points.reserve(path.verts.size());
  for (const Vertex& v : path.verts) points.push_back(v.p);
  return points;
}

void ensureFreehandSettings(AppState& app) {
  DrawingToolState& tools = app.drawTools;
  // Defaults are filled in on first use only; later calls must not overwrite settings changed
  // since.
  if (tools.freehandSettingsReady) return;
  tools.freehandSettings = defaultFreehandSettings();
  tools.freehandSettingsReady = true;
}

ThreePointArc threePointArc(Vec2 p0, Vec2 p1, Vec2 p2) {
  ThreePointArc arc;
  // Twice the cross product, near zero when the three points lie on one line and no circle exists.
  // For p0 (0,0), p1 (2,0), p2 (1,1) it is -4, and the centre comes out as (4/4, 0/4) = (1,0).
  const double d = 2 * cross(p2 - p0, p1 - p0);
  if (std::fabs(d) > 1e-9) {
    // The circumcentre relative to p0.
    const Vec2 b = p1 - p0, c = p2 - p0;
    const double bb = lengthSquared(b), cc = lengthSquared(c);
    const Vec2 rel{(c.y * bb - b.y * cc) / -d, (b.x * cc - c.x * bb) / -d};
    arc.centre = p0 + rel;
    arc.isArc = true;
    // Of the two arcs from p0 to p1 this picks the one through p2: a left turn on the way p0, p2,
    // p1 means anticlockwise.
    const bool ccw = cross(p2 - p0, p1 - p2) > 0;
    Vertex start;
    start.p = p0;
    start.kind = skArc;
    start.bulge = bulgeFromCenter(p0, p1, arc.centre, ccw);
    Vertex end;
    end.p = p1;
    arc.path.verts = {start, end};
  } else {
    const std::vector<Vec2> line{p0, p1};
    arc.path = pathFromPoints(line, false);
  }
  return arc;
}

std::string measureText(const JobSetup& job, Vec2 a, Vec2 b) {
  // Signed from the first point to the second, so swapped clicks flip dX and dY. A step of (3,4)
  // gives distance 5 and about 53.13 degrees.
  const Vec2 d = b - a;
  const double angle = std::atan2(d.y, d.x) * 180 / std::numbers::pi;
  return "Distance " + formatLength(job, length(d), 3) + "  dX " + formatLength(job, d.x, 3) +
         "  dY " + formatLength(job, d.y, 3) + "  angle " + formatNumber(angle, 2) + "\u00b0";
}

bool drawingClick(AppState& app, Vec2 point, bool nearFirst, bool doubleClick, double pixel,
                  bool nearLast) {
  if (!app.doc || !isFinitePoint(point)) return false;
  switch (app.view.drawTool) {
    case dtRectangle:
    case dtCircle:
    case dtEllipse:
    case dtPolygon:
    case dtStar:
      // The press is all a shape needs to keep; shapeFromDrag builds the outline from it and the
      // current pointer.
      app.pointer.dragStart = point;
      return true;
    case dtPolyline:
      polylineClick(app, point, nearFirst, doubleClick, nearLast);
      return false;
    case dtText:
      textToolClick(app, point, point, 0.5, doubleClick, false);
      return false;
    case dtMeasure:
      measureClick(app, point);
      return false;
    case dtArc:
      arcClick(app, point);
      return false;
    case dtDimension:
      dimensionClick(app, point);
      return false;
    case dtBezier:
      return bezierClick(app, point, nearFirst, doubleClick, nearLast);
    case dtFreehand:
      ensureFreehandSettings(app);
      // A pixel size that is zero, negative or not finite becomes 1e-9, so the stroke starts with
      // a positive one. The settings must be ready by now, hence the call above.
      beginStroke(app.interactiveTools.freehand, point,
                  std::isfinite(pixel) ? std::max(pixel, 1e-9) : 1e-9,
                  app.drawTools.freehandSettings);
      return true;
    default:
      return false;
  }
}

}  // namespace torlen
