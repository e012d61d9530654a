/*
 * Finishes or shortens a half-drawn Polyline or Bezier curve from the keyboard, working on the
 * same points that the clicks gather. handleDrawingKeys consumes a key only when it had an effect,
 * so a press with nothing to act on stays available to other code.
 */
#include "commands/tools/draw/draw.h"
#include "geometry/path/path_build.h"
#include "state/app_state.h"
#include "ui/core/core.h"

namespace torlen {

std::int64_t drawnPointCount(AppState& app) {
  if (app.view.drawTool == dtPolyline)
    return static_cast<std::int64_t>(app.hover.drawPoints.size());
  if (app.view.drawTool == dtBezier)
    return static_cast<std::int64_t>(app.drawTools.bezierPath.verts.size());
  return 0;
}

bool finishDrawnPath(AppState& app, bool closed) {
  const std::int64_t count = drawnPointCount(app);
  // An open path needs two points and a closed one three; with fewer, the points are left as they
  // are.
  if (count <= (closed ? 2 : 1) || !app.doc) return false;
  if (app.view.drawTool == dtPolyline) {
    std::vector<Vec2>& points = app.hover.drawPoints;
    createVectorIfPath(app, pathFromPoints(points, closed), "Polyline");
    points.clear();
  } else {
    Path& path = app.drawTools.bezierPath;
    path.closed = closed;
    createVectorObject(app, path, "Bezier", true);
    path = Path();
    app.drawTools.bezierPulling = false;
  }
  app.constraintGuide.shown = false;
  return true;
}

bool removeLastDrawnPoint(AppState& app) {
  if (app.view.drawTool == dtPolyline && !app.hover.drawPoints.empty()) {
    app.hover.drawPoints.pop_back();
    return true;
  }
  if (app.view.drawTool == dtBezier && !app.drawTools.bezierPath.verts.empty()) {
    app.drawTools.bezierPath.verts.pop_back();
    // The node being pulled is gone; with the flag still set, further dragging would bend the node
    // before it.
    app.drawTools.bezierPulling = false;
    return true;
  }
  return false;
}

void handleDrawingKeys(AppState& app) {
  if (!app.ui || (app.view.drawTool != dtPolyline && app.view.drawTool != dtBezier)) return;
  UiContext& ui = *app.ui;
  if (keyPressed(ui, keyEnter, 0, false) && finishDrawnPath(app, false)) consumeKey(ui, keyEnter);
  if (keyPressed(ui, keyBackspace, 0, false) && removeLastDrawnPoint(app))
    consumeKey(ui, keyBackspace);
}

}  // namespace torlen
