#include <array>
#include <cmath>
#include <numbers>

#include "commands/edit/edit.h"
#include "commands/tools/handles/handles.h"
#include "commands/tools/pick/pick.h"
#include "document/object_query.h"
#include "document/undo.h"
#include "state/app_state.h"

namespace torlen {

namespace {

// A side this short or shorter cannot be scaled along its axis.
constexpr double kMinExtent = 1e-9;
constexpr double kMinFactor = 1e-4;

Rect copiesBox(const AppState& app) {
  Rect box = emptyRect();
  for (const DocObjectPtr& copy : app.pointer.dragStartCopies)
    box = unionRects(box, objectBounds(*copy));
  return box;
}

void recordStep(AppState& app, std::string_view label) {
  if (!app.pointer.undoPending) return;
  pushUndo(*app.doc, label);
  app.pointer.undoPending = false;
}

// Handles 1 and 6 scale y only, 3 and 4 x only, the corners both.
bool scalesX(std::int64_t handle) { return handle != 1 && handle != 6; }
bool scalesY(std::int64_t handle) { return handle != 3 && handle != 4; }

}  // namespace

void scaleSelectionByHandle(AppState& app, Vec2 point, bool freeCorner, bool fromCentre) {
  const std::int64_t handle = app.pointer.pickedHandle;
  if (!app.doc || handle < 0 || handle > 7) return;
  const Rect box = copiesBox(app);
  if (isEmpty(box)) return;
  const bool wide = box.maxX - box.minX > kMinExtent;
  const bool tall = box.maxY - box.minY > kMinExtent;
  // A flat selection (one straight line) still scales along its length; the other factor is 1.
  const bool useX = scalesX(handle) && wide;
  const bool useY = scalesY(handle) && tall;
  if (!useX && !useY) return;
  const std::array<Vec2, 8> points = boxHandlePoints(box);
  const Vec2 anchor = fromCentre ? Vec2{(box.minX + box.maxX) / 2, (box.minY + box.maxY) / 2}
                                 : points[static_cast<std::size_t>(7 - handle)];
  const Vec2 h = points[static_cast<std::size_t>(handle)];
  double sx = useX ? (point.x - anchor.x) / (h.x - anchor.x) : 1;
  double sy = useY ? (point.y - anchor.y) / (h.y - anchor.y) : 1;
  if (useX && useY && !freeCorner) {
    const double f = std::abs(sx - 1) > std::abs(sy - 1) ? sx : sy;
    sx = sy = f;
  } else if (!freeCorner && scalesX(handle) && scalesY(handle)) {
    // A corner of a flat selection: the one factor there is keeps the aspect.
    sx = sy = useX ? sx : sy;
    if (!wide) sx = 1;
    if (!tall) sy = 1;
  }
  if (!(std::abs(sx) > kMinFactor) || !(std::abs(sy) > kMinFactor)) return;
  if (!std::isfinite(sx) || !std::isfinite(sy)) return;
  // A press or a pause at the grabbed point changes nothing and records no step yet.
  if (sx == 1 && sy == 1) return;
  recordStep(app, "Scale");
  applyDragToObjects(app, scaleAbout(sx, sy, anchor));
  app.doc->changed = true;
}

void rotateSelection(AppState& app, double angle) {
  if (!app.doc || !std::isfinite(angle)) return;
  const Rect box = copiesBox(app);
  if (isEmpty(box)) return;
  // Until the turn leaves 0 the vectors stand as copied, and no step is recorded.
  if (angle == 0 && app.pointer.undoPending) return;
  recordStep(app, "Rotate");
  const Vec2 centre{(box.minX + box.maxX) / 2, (box.minY + box.maxY) / 2};
  applyDragToObjects(
      app, angle == 0 ? identityAffine() : rotateAbout(angle * std::numbers::pi / 180, centre));
  app.doc->changed = true;
  app.pointer.lastRotateAngle = angle;
}

}  // namespace torlen
