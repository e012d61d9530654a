#include <cmath>
#include <numbers>
#include <vector>

#include "commands/edit/edit.h"
#include "commands/edit/vectors/vectors.h"
#include "commands/end_tool.h"
#include "commands/objects.h"
#include "document/object_edit.h"
#include "document/object_query.h"
#include "document/object_transform.h"
#include "document/selection.h"
#include "document/stock.h"
#include "document/undo.h"
#include "geometry/core/affine.h"
#include "state/app_state.h"

namespace torlen {

namespace {

// A typed value of 1/0 or 0/0 would give NaN coordinates that a project cannot hold.
bool finite(double a, double b) { return std::isfinite(a) && std::isfinite(b); }

bool emptyBox(const Rect& r) { return !(r.minX <= r.maxX) || !(r.minY <= r.maxY); }

Vec2 centreOf(const Rect& r) { return {(r.minX + r.maxX) / 2, (r.minY + r.maxY) / 2}; }

}  // namespace

bool moveSelection(AppState& app, const MoveSettings& settings) {
  if (!app.doc || !finite(settings.x, settings.y)) return false;
  const Rect box = selectionBounds(*app.doc);
  if (emptyBox(box)) return false;
  const Vec2 to{settings.x, settings.y};
  const Vec2 offset = settings.relative ? to : to - anchorPoint(box, settings.anchor);
  return transformSelectedObjects(app, translateAffine(offset), "Move", true);
}

bool scaleSelection(AppState& app, const ScaleSettings& settings) {
  if (!app.doc || !finite(settings.x, settings.y)) return false;
  const Rect box = selectionBounds(*app.doc);
  const double w = box.maxX - box.minX, h = box.maxY - box.minY;
  if (emptyBox(box) || !(w > 0) || !(h > 0)) return false;
  const double sx = settings.percent ? settings.x / 100 : settings.x / w;
  const double sy = settings.percent ? settings.y / 100 : settings.y / h;
  if (!(sx > 0) || !(sy > 0) || !finite(sx, sy)) return false;
  return transformSelectedObjects(app, scaleAbout(sx, sy, anchorPoint(box, settings.anchor)),
                                  "Scale", true);
}

bool rotateSelection(AppState& app, const RotateSettings& settings) {
  if (!app.doc || !std::isfinite(settings.angle)) return false;
  const Rect box = selectionBounds(*app.doc);
  if (emptyBox(box)) return false;
  Vec2 pivot = centreOf(box);
  if (settings.pivot >= 0 && settings.pivot <= 8) pivot = anchorPoint(box, settings.pivot);
  if (settings.pivot == 10) pivot = settings.point;
  if (!finite(pivot.x, pivot.y)) return false;
  return transformSelectedObjects(app, rotateAbout(settings.angle * std::numbers::pi / 180, pivot),
                                  "Rotate", true);
}

bool mirrorSelection(AppState& app, std::int64_t flip, std::int64_t about, bool copy) {
  if (!app.doc) return false;
  const Rect box = selectionBounds(*app.doc);
  if (emptyBox(box)) return false;
  const Vec2 centre = about == 1 ? centreOf(stockRect(app.doc->job)) : centreOf(box);
  if (!finite(centre.x, centre.y)) return false;
  const Affine2 m = scaleAbout(flip == 1 ? 1 : -1, flip == 0 ? 1 : -1, centre);
  if (!copy) return transformSelectedObjects(app, m, "Mirror", true);
  std::vector<DocObjectPtr> copies;
  for (const DocObjectPtr& object : selectedObjects(*app.doc)) {
    DocObjectPtr mirrored = cloneObject(*object);
    clearObjectIds(*mirrored);
    transformObject(*mirrored, m);
    copies.push_back(std::move(mirrored));
  }
  addObjects(app, copies, "Mirror copy", true);
  app.doc->changed = true;
  markDocumentChanged(app);
  return true;
}

bool matchVectorSize(AppState& app, const SizeReference& reference, std::int64_t anchor) {
  const Rect& r = reference.box;
  if (!app.doc || emptyBox(r) || !finite(r.minX, r.minY) || !finite(r.maxX, r.maxY)) return false;
  std::vector<DocObjectPtr> objects;
  Rect box;
  for (const DocObjectPtr& object : selectedInOrder(*app.doc)) {
    if (object->id == reference.id) continue;
    objects.push_back(object);
    box = unionRects(box, objectBounds(*object));
  }
  if (objects.empty() || emptyBox(box)) return false;
  const double refW = reference.box.maxX - reference.box.minX;
  const double refH = reference.box.maxY - reference.box.minY;
  const double w = box.maxX - box.minX, h = box.maxY - box.minY;
  const bool useX = refW > 1e-9 && w > 1e-9;
  const bool useY = refH > 1e-9 && h > 1e-9;
  const double sx = useX ? refW / w : 1, sy = useY ? refH / h : 1;
  if (std::abs(sx - 1) <= 1e-9 && std::abs(sy - 1) <= 1e-9) return false;
  pushUndo(*app.doc, "Scale");
  const Affine2 m = scaleAbout(sx, sy, anchorPoint(box, anchor));
  for (const DocObjectPtr& object : objects) transformObject(*object, m);
  app.doc->changed = true;
  markDocumentChanged(app);
  return true;
}

}  // namespace torlen
