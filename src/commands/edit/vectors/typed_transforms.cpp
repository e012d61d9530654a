/*
 * Moves, scales, rotates and mirrors the selection by typed values, and fits vectors or relief
 * components to the size of a reference. Each command measures a box, checks that the box and the
 * numbers are usable, and derives a move or scale factors from them. The plain vector commands
 * pass one affine map to transformSelectedObjects, mirrored copies and matchVectorSize apply
 * theirs object by object, and matchComponentSize goes through the component functions, after
 * checking that the resized grids stay within limits.
 */
#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "base/errors.h"
#include "commands/components/components.h"
#include "commands/edit/edit.h"
#include "commands/edit/vectors/vectors.h"
#include "commands/end_tool.h"
#include "commands/objects.h"
#include "commands/tools/components/transforms.h"
#include "document/object_edit.h"
#include "document/object_query.h"
#include "document/object_transform.h"
#include "document/selection.h"
#include "document/stock.h"
#include "document/undo.h"
#include "geometry/core/affine.h"
#include "relief/relief.h"
#include "state/app/app.h"
#include "state/app_state.h"

namespace torlen {

namespace {

// A typed value of 1/0 or 0/0 would give NaN coordinates that a project cannot hold.
bool finite(double a, double b) { return std::isfinite(a) && std::isfinite(b); }

bool emptyBox(const Rect& r) { return !(r.minX <= r.maxX) || !(r.minY <= r.maxY); }

Vec2 centreOf(const Rect& r) { return {(r.minX + r.maxX) / 2, (r.minY + r.maxY) / 2}; }

bool finiteBox(const Rect& r) { return finite(r.minX, r.minY) && finite(r.maxX, r.maxY); }

// Each axis on its own: the reference's size over the box's where both exceed minSize, else 1.
Vec2 sizeFactors(const Rect& reference, const Rect& box, double minSize) {
  const double refW = reference.maxX - reference.minX, refH = reference.maxY - reference.minY;
  const double w = box.maxX - box.minX, h = box.maxY - box.minY;
  // A reference 50 wide and a box 20 wide give 2.5. A flat box, such as a horizontal line with no
  // height, gets 1 on that axis instead of a division by zero.
  return {refW > minSize && w > minSize ? refW / w : 1,
          refH > minSize && h > minSize ? refH / h : 1};
}

}  // namespace

bool moveSelection(AppState& app, const MoveSettings& settings) {
  if (!app.doc || !finite(settings.x, settings.y)) return false;
  const Rect box = selectionBounds(*app.doc);
  if (emptyBox(box)) return false;
  const Vec2 to{settings.x, settings.y};
  // Relative values are the offset itself; absolute ones say where the anchor has to end up. With
  // the anchor at {10, 10} and a target of {0, 0} the move is {-10, -10}.
  const Vec2 offset = settings.relative ? to : to - anchorPoint(box, settings.anchor);
  return transformSelectedObjects(app, translateAffine(offset), "Move", true);
}

bool scaleSelection(AppState& app, const ScaleSettings& settings) {
  if (!app.doc || !finite(settings.x, settings.y)) return false;
  const Rect box = selectionBounds(*app.doc);
  const double w = box.maxX - box.minX, h = box.maxY - box.minY;
  if (emptyBox(box) || !(w > 0) || !(h > 0)) return false;
  // A percentage is divided by 100, a size by the present size: 150 percent, or 30 for a width of
  // 20, both give 1.5. Zero and negative factors are refused below, as the first would flatten the
  // shape and the second mirror it.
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
  // Pivots 0 to 8 are anchors, of which 0 is the centre; 10 is the typed point, and other numbers
  // keep the centre set above.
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
  // A flip of 0 negates x, 1 negates y, and other values negate both, which is a half turn about
  // the centre. Negating x about a centre at 5 takes 2 to 8.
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
    // The reference sets the size, so it is neither scaled nor counted in the box.
    if (object->id == reference.id) continue;
    objects.push_back(object);
    box = unionRects(box, objectBounds(*object));
  }
  if (objects.empty() || emptyBox(box)) return false;
  const auto [sx, sy] = sizeFactors(reference.box, box, 1e-9);
  // A selection that already has the size returns before pushUndo, so no step without effect is
  // recorded.
  if (std::abs(sx - 1) <= 1e-9 && std::abs(sy - 1) <= 1e-9) return false;
  pushUndo(*app.doc, "Scale");
  const Affine2 m = scaleAbout(sx, sy, anchorPoint(box, anchor));
  for (const DocObjectPtr& object : objects) transformObject(*object, m);
  app.doc->changed = true;
  markDocumentChanged(app);
  return true;
}

bool matchComponentSize(AppState& app, const SizeReference& reference, std::int64_t anchor) {
  if (!app.relief || emptyBox(reference.box) || !finiteBox(reference.box)) return false;
  Relief& relief = *app.relief;
  std::vector<std::int64_t> ids;
  Rect box;
  for (const ComponentRef& c : outermostComponents(app, selectedComponentIds(app))) {
    // The reference, and a group holding it, keep their size.
    const std::vector<std::int64_t> inside = collectComponentIds(relief, {c->id});
    // A reference id of 0 names no component, so nothing is skipped for it.
    if (reference.id != 0 && std::ranges::find(inside, reference.id) != inside.end()) continue;
    const Rect r = componentFootprint(app, *c);
    if (emptyBox(r)) continue;
    ids.push_back(c->id);
    box = unionRects(box, r);
  }
  if (ids.empty()) return false;
  const auto [sx, sy] = sizeFactors(reference.box, box, 1e-9);
  if (!finite(sx, sy) || !(sx > 0) || !(sy > 0)) return false;
  if (std::abs(sx - 1) <= 1e-6 && std::abs(sy - 1) <= 1e-6) return false;
  // Refused before any step when a resampled grid would pass the relief's limits.
  for (const std::int64_t id : collectComponentIds(relief, ids)) {
    const ComponentRef leaf = findComponent(relief, id);
    // Only components that hold a grid and have no children are checked. A field 400 cells wide
    // scaled by 2.5 would need 1000 cells; a size that rounds to 0 counts as 1.
    if (!leaf || !leaf->field || hasChildren(*leaf)) continue;
    const double w = std::max(1.0, std::round(static_cast<double>(leaf->field->w) * sx));
    const double h = std::max(1.0, std::round(static_cast<double>(leaf->field->h) * sy));
    // Compared as doubles before the casts: 9e15 lies well inside the range of a 64-bit integer,
    // so the conversions cannot overflow.
    if (!(w < 9e15) || !(h < 9e15) ||
        !gridSizeUsable(static_cast<std::int64_t>(w), static_cast<std::int64_t>(h), relief.cell)) {
      showStatus(app, "Set component size failed: the component would be too large (" +
                          std::to_string(static_cast<long long>(std::min(w, 9e15))) + " x " +
                          std::to_string(static_cast<long long>(std::min(h, 9e15))) + " cells)");
      return false;
    }
  }
  try {
    // The document gets an undo step of its own only when the components have model tabs, and
    // pushModelUndo is told whether there was one.
    const bool documentStep = app.doc && componentsHaveModelTabs(app, ids);
    if (documentStep) pushUndo(*app.doc, "Set component size");
    pushModelUndo(app, "Set component size", false, documentStep, hasLinkedTwin(app, ids));
    scaleComponents(app, ids, sx, sy, anchorPoint(box, anchor), "Resize component", false);
    // The height takes the smaller of the two factors: 2 and 1.5 give 1.5.
    scaleComponentsHeight(app, ids, std::min(sx, sy), "Resize component height", false);
  } catch (const ValueError& e) {
    showStatus(app, std::string("Set component size failed: ") + e.what());
    return false;
  }
  return true;
}

}  // namespace torlen
