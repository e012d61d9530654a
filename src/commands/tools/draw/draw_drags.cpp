/*
 * Carries the drawing tools from the press to the release: dragDrawingTool updates what is shown
 * while the pointer moves, and releaseDrawingTool completes the shape, node or stroke. For the
 * shape tools, preview and final vector both come from shapeFromDrag, so the same point and
 * modifiers give the same outline. Bezier drags bend the newest node in app.drawTools, and
 * freehand points gather in app.interactiveTools until finishFreehandStroke turns them into a
 * path. The Smart Cut stroke is run here as well, sampled between one pointer position and the
 * next.
 */
#include <algorithm>
#include <cmath>
#include <numbers>

#include "commands/tools/draw/draw.h"
#include "commands/tools/pick/pick.h"
#include "commands/tools/smartcut/smartcut.h"
#include "document/undo.h"
#include "geometry/edit/freehand.h"
#include "geometry/path/path_eval.h"
#include "geometry/path/shapes.h"
#include "state/app_state.h"
#include "state/names.h"

namespace torlen {

namespace {

struct ShapeBox {
  double minX = 0, minY = 0, maxX = 0, maxY = 0;
};

ShapeBox dragBox(Vec2 start, Vec2 current, bool equalSides, bool fromCentre) {
  const double dx = current.x - start.x, dy = current.y - start.y;
  if (fromCentre) {
    double hx = std::fabs(dx), hy = std::fabs(dy);
    // Centred on the press: the square's half side is the larger half extent.
    if (equalSides) hx = hy = std::max(hx, hy);
    return {start.x - hx, start.y - hy, start.x + hx, start.y + hy};
  }
  ShapeBox box{std::min(start.x, current.x), std::min(start.y, current.y),
               std::max(start.x, current.x), std::max(start.y, current.y)};
  if (equalSides) {
    // The longer side sets the square, and the press stays its fixed corner whichever way the
    // pointer went. A drag from (0,0) to (-3,5) gives t = 5 and a box of x -5 to 0, y 0 to 5.
    const double t = std::max(box.maxX - box.minX, box.maxY - box.minY);
    if (current.x < start.x) {
      box.minX = start.x - t;
      box.maxX = start.x;
    } else {
      box.minX = start.x;
      box.maxX = start.x + t;
    }
    if (current.y < start.y) {
      box.minY = start.y - t;
      box.maxY = start.y;
    } else {
      box.minY = start.y;
      box.maxY = start.y + t;
    }
  }
  return box;
}

// Relies on the shape tools standing together in DrawTool, with dtRectangle first and dtStar last.
bool isShapeTool(DrawTool tool) { return tool >= dtRectangle && tool <= dtStar; }

}  // namespace

Path shapeFromDrag(AppState& app, Vec2 start, Vec2 current, bool equalSides, bool fromCentre) {
  // Only the rectangle and the ellipse read this box. Circle, polygon and star are built round the
  // press with the drag's length as radius, so the two modifiers do not affect them.
  const ShapeBox box = dragBox(start, current, equalSides, fromCentre);
  const double w = box.maxX - box.minX, h = box.maxY - box.minY;
  const DrawingFormState& form = app.drawingForms;
  const Vec2 d = current - start;
  const double r = length(d);
  // The quarter turn taken off makes a drag along +y rotation 0.
  const double rotation = std::atan2(d.y, d.x) - std::numbers::pi / 2;
  switch (app.view.drawTool) {
    case dtRectangle:
      if (form.cornerRadius > 0)
        return roundedRectPath(box.minX, box.minY, w, h, form.cornerRadius);
      return rectPath(box.minX, box.minY, w, h);
    case dtCircle:
      return circlePath(start, r);
    case dtEllipse:
      return ellipsePath({(box.minX + box.maxX) / 2, (box.minY + box.maxY) / 2}, w / 2, h / 2);
    case dtPolygon:
      // Fewer than three sides become a triangle, and the upper limit keeps the value within int
      // for the cast.
      return regularPolygonPath(
          start, r, static_cast<int>(std::clamp<std::int64_t>(form.polygonSides, 3, 1 << 20)),
          rotation);
    case dtStar: {
      // Held between 1 and 99 percent, so the inner radius stays above zero and below the outer
      // one. At 40 percent and r = 50 it is 20.
      const double inner = std::clamp(form.starInnerPercent, 1.0, 99.0) * r / 100;
      return starPath(start, r, inner,
                      static_cast<int>(std::clamp<std::int64_t>(form.starPoints, 3, 1 << 20)),
                      rotation);
    }
    default:
      return Path();
  }
}

void dragDrawingTool(AppState& app, Vec2 point, bool moved, bool shift, bool alt) {
  if (!isFinitePoint(point)) return;
  DrawingToolState& tools = app.drawTools;
  switch (app.view.drawTool) {
    case dtFreehand:
      addStrokePoint(app.interactiveTools.freehand, point);
      return;
    case dtBezier: {
      std::vector<Vertex>& verts = tools.bezierPath.verts;
      // A press that never moves leaves the node without handles, and the line leaving it
      // straight.
      if (!tools.bezierPulling || verts.empty() || !moved) return;
      Vertex& last = verts.back();
      last.kind = skBezier;
      // A vertex's kind and control points describe the segment that leaves it, so these two
      // belong to the segment that the next node will complete.
      last.c1 = point;
      last.c2 = point;
      if (verts.size() >= 2) {
        Vertex& before = verts[verts.size() - 2];
        // A straight segment before the node turns into a curve whose first control point rests on
        // its own start; one already pulled keeps its first control point.
        if (before.kind != skBezier) {
          before.kind = skBezier;
          before.c1 = before.p;
        }
        // The handle is mirrored through the node so that the curve passes it smoothly: with the
        // node at (10,0) and the pointer at (12,1), this control point is (8,-1).
        before.c2 = last.p - (point - last.p);
      }
      return;
    }
    default:
      if (isShapeTool(app.view.drawTool))
        tools.shapePreview = shapeFromDrag(app, app.pointer.dragStart, point, shift, alt);
  }
}

void releaseDrawingTool(AppState& app, Vec2 point, bool shift, bool alt) {
  DrawingToolState& tools = app.drawTools;
  switch (app.view.drawTool) {
    case dtFreehand:
      finishFreehandStroke(app, point);
      return;
    case dtBezier: {
      tools.bezierPulling = false;
      std::vector<Vertex>& verts = tools.bezierPath.verts;
      // If the next node is placed without a pull, the segment to it keeps both control points on
      // this handle; a pull there replaces c2.
      if (!verts.empty() && verts.back().kind == skBezier) verts.back().c2 = verts.back().c1;
      return;
    }
    default:
      break;
  }
  if (isShapeTool(app.view.drawTool) && isFinitePoint(point) && app.doc) {
    const Path path = shapeFromDrag(app, app.pointer.dragStart, point, shift, alt);
    const Rect bounds = pathBounds(path);
    // A plain click makes no object: the outline must exceed 0.001 in width or height.
    if (!isEmpty(bounds) &&
        (bounds.maxX - bounds.minX > 0.001 || bounds.maxY - bounds.minY > 0.001) &&
        path.verts.size() > 1)
      createVectorObject(app, path, drawToolName(app.view.drawTool), true);
  }
  // Cleared whether or not an object was made, so no preview outlives the drag.
  tools.shapePreview = Path();
}

void finishFreehandStroke(AppState& app, Vec2 point) {
  FreehandStroke& stroke = app.interactiveTools.freehand;
  if (!strokeStarted(stroke)) return;
  // A release at an unusable point ends the stroke where it last was, which needs a started stroke
  // to hold at least one point.
  if (!isFinitePoint(point)) point = stroke.points.back();
  Vec2 end = point;
  bool close = false;
  if (app.drawTools.freehandSettings.closeShape && strokeWouldClose(stroke, point)) {
    // The end is put exactly on the first point, not merely near it.
    end = stroke.points.front();
    close = true;
  }
  // Counted before finishStroke is handed the stroke, so the figure does not depend on what that
  // call leaves in it.
  const auto sampled = static_cast<std::int64_t>(stroke.points.size());
  const Path path = finishStroke(stroke, end, close);
  if (path.verts.empty() || !app.doc) return;
  if (path.verts.size() > 1) createVectorObject(app, path, "Freehand", true);
  const SegmentKinds kinds = segmentKindCounts(path);
  app.drawTools.lastFreehandCounts = {kinds.lines, kinds.arcs, kinds.curves, sampled};
}

void continueSmartCutStroke(AppState& app, Vec2 point, double radius) {
  SmartCutStroke& stroke = app.interactiveTools.smartCut.smartCutStroke;
  // A pointer of a view without size gives no point to step to.
  if (!isFinitePoint(point) || !isFinitePoint(stroke.lastPoint) || !std::isfinite(radius)) return;
  const Vec2 a = stroke.lastPoint;
  const Vec2 v = point - a;
  // With radius 4 and a move of 10 this is 10 / 2 = 5 samples. The floor of 1e-6 avoids dividing
  // by a zero radius.
  const double steps = std::ceil(length(v) / std::max(radius / 2, 1e-6));
  // Sampled every half pick radius so that no path the stroke crosses is missed; a stroke of a
  // million samples or more between two frames is cut short there.
  const auto n = static_cast<std::int64_t>(std::clamp(steps, 1.0, 1e6));
  // Starts at 1 because sample 0 is the previous call's last point; at i = n the sample is the new
  // point.
  for (std::int64_t i = 1; i <= n; ++i) {
    const Vec2 e = a + v * (static_cast<double>(i) / static_cast<double>(n));
    const DocObjectPtr object = pickPathAt(app, e, radius);
    if (!object) continue;
    const Path& path = object->path;
    // On an open path, samples whose nearest point is an end are passed over. For a line from
    // (0,0) to (10,0), a sample at (-1,0) is skipped, while one at (1,1) reaches smartCutAt.
    if (!path.closed) {
      const PathHit hit = closestPointOnPath(path, e, 0.002);
      if (length(hit.point - path.verts.front().p) <= 1e-6 ||
          length(hit.point - path.verts.back().p) <= 1e-6)
        continue;
    }
    smartCutAt(app, e, radius, false);
  }
  stroke.lastPoint = point;
}

void endSmartCutStroke(AppState& app) {
  SmartCutStroke& stroke = app.interactiveTools.smartCut.smartCutStroke;
  const InteractiveToolState& tools = app.interactiveTools;
  // Unchanged totals mean that the stroke cut nothing, so its undo step is dropped instead of
  // staying as an empty one.
  if (stroke.active && app.doc &&
      tools.smartCutSectionsRemoved + tools.smartCutVectorsCut == stroke.countAtStart)
    dropLastUndo(*app.doc);
  stroke.active = false;
}

}  // namespace torlen
