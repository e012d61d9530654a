#pragma once

// Drawing vectors in the design views: the tools that work by clicks (polyline, three-point
// arc, Bezier, measuring, and the dispatch to text, dimensions and freehand), the tools that
// work by dragging (shapes, Bezier handles, freehand strokes, Smart Cut strokes), and the keys
// that finish or take back a polyline or a Bezier. Every finished vector is added through
// createVectorObject, with one undo step.
//
// Points are world millimetres. UI thread only.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "document/document.h"
#include "geometry/core/core.h"
#include "geometry/path/path.h"

namespace torlen {

struct AppState;

// ---- Finished vectors ----

// Records the undo step "Create <name>" ("Create vector" for an empty name), deselects
// everything when select is set, adds a path object of that name with the selected flag select
// and marks the document changed.
DocObjectPtr createVectorObject(AppState& app, const Path& path, std::string_view name,
                                bool select);
// createVectorObject (path, name, true) for a path of at least two vertices; else nothing.
void createVectorIfPath(AppState& app, const Path& path, std::string_view name);

// ---- Drawing by clicks ----

struct NearEnds {
  bool nearFirst = false;
  bool nearLast = false;
};
// Whether the screen pointer lies strictly within 10 px x the UI scale of the first and of the
// last of the count points, both projected by project; both false for no point.
NearEnds nearEnds(AppState& app, std::span<const Vec2> points, std::int64_t count,
                  const std::function<Vec2(Vec2)>& project, Vec2 pointer);
std::vector<Vec2> bezierNodePoints(const Path& path);
// One click of the drawing mode at a snapped world point; pixel is one screen pixel in world
// units. True asks the view to start a drag. A point that is not finite is ignored.
bool drawingClick(AppState& app, Vec2 point, bool nearFirst, bool doubleClick, double pixel,
                  bool nearLast);
// Gives the freehand settings their defaults the first time.
void ensureFreehandSettings(AppState& app);

// The arc from p0 to p1 through p2: an arc segment round the circle through the three points,
// or the line p0 -> p1 when they lie on one line (isArc false).
struct ThreePointArc {
  bool isArc = false;
  Vec2 centre;
  Path path;
};
ThreePointArc threePointArc(Vec2 p0, Vec2 p1, Vec2 p2);
// "Distance 50 mm  dX 30 mm  dY 40 mm  angle 53.13°", in the job's units.
std::string measureText(const JobSetup& job, Vec2 a, Vec2 b);

// ---- Drawing by dragging ----

// The outline of the active shape tool between the press and the pointer; equalSides is Shift,
// fromCentre Alt. With both the square is centred on the press with half side
// max(|dx|, |dy|).
Path shapeFromDrag(AppState& app, Vec2 start, Vec2 current, bool equalSides, bool fromCentre);
// A pointer move during a drawing-tool drag; moved once the pointer is more than 3 px from the
// press (freehand always passes true).
void dragDrawingTool(AppState& app, Vec2 point, bool moved, bool shift, bool alt);
void releaseDrawingTool(AppState& app, Vec2 point, bool shift, bool alt);
// Fits the stroke into a vector, closed when it ends near its start and closing is on.
void finishFreehandStroke(AppState& app, Vec2 point);
// Cuts every path the stroke passes over since its last point; radius is the pick radius.
void continueSmartCutStroke(AppState& app, Vec2 point, double radius);
// Drops the stroke's "Smart Cut" undo step when it cut nothing.
void endSmartCutStroke(AppState& app);

// ---- Finishing polylines and Beziers ----

// The points placed so far: drawPoints with the Polyline tool, the Bezier's nodes with the
// Bezier tool, else 0.
std::int64_t drawnPointCount(AppState& app);
// Turns the points placed so far into a vector: more than 1 point for an open result, more than
// 2 for a closed one, else false and nothing changes.
bool finishDrawnPath(AppState& app, bool closed);
// Removes the last Polyline point or Bezier node; false when there is none.
bool removeLastDrawnPoint(AppState& app);
// Enter finishes open, Backspace takes back the last point; each consumed when it acted.
void handleDrawingKeys(AppState& app);

}  // namespace torlen
