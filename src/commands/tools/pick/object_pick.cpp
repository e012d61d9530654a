/*
 * Finds the object or text character under a world point. Picks run from the end of the document's
 * object list, the topmost, and go from cheap box tests to exact distances, so the costly path and
 * caret work is done for few objects. Text picks share one caret layout helper with the layout of
 * the text being edited or placed.
 */
#include <algorithm>
#include <cmath>
#include <mutex>

#include "base/constants.h"
#include "commands/objects.h"
#include "commands/tools/pick/pick.h"
#include "commands/tools/text/text.h"
#include "document/object_query.h"
#include "document/selection.h"
#include "fonts/library/font_library.h"
#include "geometry/path/path.h"
#include "state/app_state.h"

namespace torlen {

namespace {

bool rectHolds(const Rect& r, Vec2 p) {
  return p.x >= r.minX && p.x <= r.maxX && p.y >= r.minY && p.y <= r.maxY;
}

Rect grownRect(const Rect& r, double m) { return {r.minX - m, r.minY - m, r.maxX + m, r.maxY + m}; }

TextCaretLayout caretsOf(const DocObject& object) {
  return textObjectCarets(fontLibrary(), &object);
}

}  // namespace

double pathDistance(const Path& path, Vec2 p, double tolerance) {
  const Rect b = pathBounds(path);
  // Written as a negated inside test so that a NaN coordinate counts as outside and gives
  // infinity.
  if (!(p.x >= b.minX - tolerance && p.x <= b.maxX + tolerance && p.y >= b.minY - tolerance &&
        p.y <= b.maxY + tolerance))
    return kInf;
  return closestPointOnPath(path, p, 0.05).distance;
}

DocObjectPtr pickObjectAt(AppState& app, Vec2 p, double tolerance) {
  const Document& doc = *app.doc;
  const ObjectFilter pickable(doc, true);
  // A path is hit only within tolerance of its box, which lies inside its object's.
  const std::vector<Rect>& boxes = topLevelBounds(doc);
  for (auto it = doc.objects.rbegin(); it != doc.objects.rend(); ++it) {
    const DocObject& object = **it;
    // The boxes are in document order while the walk runs backwards: with 3 objects the first step
    // gives 3 - 0 - 1 = 2, the last box.
    const Rect& box = boxes[static_cast<std::size_t>(doc.objects.rend() - it - 1)];
    if (!rectHolds(grownRect(box, tolerance), p) || !pickable(object)) continue;
    bool hit = false;
    forEachObjectPath(object, [&](const Path& path) {
      // The walk over the paths is not cut short, so once one path has hit, the rest return here
      // without measuring.
      if (hit || !rectHolds(grownRect(coarsePathBounds(path), tolerance), p)) return;
      hit = pathDistance(path, p, tolerance) <= tolerance;
    });
    if (hit) return *it;
  }
  // Bitmaps get a second pass, so a path lying beneath a bitmap is still picked before it. Their
  // box is tested without the tolerance.
  for (auto it = doc.objects.rbegin(); it != doc.objects.rend(); ++it) {
    const DocObject& object = **it;
    if (object.kind == okBitmap && pickable(object) && rectHolds(bitmapRect(object), p)) return *it;
  }
  return nullptr;
}

DocObjectPtr pickPathAt(AppState& app, Vec2 p, double tolerance) {
  DocObjectPtr object = pickObjectAt(app, p, tolerance);
  // The filter comes after the pick, so a text or other object on top hides a path below it and
  // the result is null.
  if (!object || object->kind != okPath || segmentCount(object->path) < 1) return nullptr;
  return object;
}

std::vector<DocObjectPtr> selectedClosedObjects(AppState& app) {
  std::vector<DocObjectPtr> out;
  for (const DocObjectPtr& object : selectedObjects(*app.doc))
    if (flattenObjectOutline(*object).size() > 2) out.push_back(object);
  return out;
}

TextCaretLayout textLayout(AppState& app) {
  const std::int64_t editId = app.textEditing.textEditId;
  // An edit id takes precedence over pending text: if its object is gone, the layout is empty and
  // the pending text is not tried.
  if (editId != 0) {
    const DocObjectPtr object = objectById(*app.doc, editId);
    return object ? caretsOf(*object) : TextCaretLayout{};
  }
  if (!app.textEditing.newTextPending) return {};
  // A text that has no object yet is laid out as the object it would become.
  DocObject placed;
  placed.kind = okText;
  placed.text = textRecordFromTool(app, app.textTool.startPoint);
  return caretsOf(placed);
}

double textPickTolerance(const DocObject& object, const TextCaretLayout& lines) {
  double widest = 0;
  for (const std::vector<CaretStop>& stops : lines.lines)
    for (std::size_t k = 1; k < stops.size(); ++k)
      widest = std::max(widest, length(stops[k].position - stops[k - 1].position));
  // Stops at 0, 4 and 10 give a widest gap of 6 and so 3; a text size of 16 raises that to 4. The
  // size term also covers lines with a single stop, which have no gap.
  return std::max(widest / 2, object.text.size / 4);
}

TextHit textHitAt(AppState& app, Vec2 p, double tolerance) {
  const Document& doc = *app.doc;
  const ObjectFilter pickable(doc, true);
  std::vector<DocObjectPtr> candidates;
  const std::int64_t editId = app.textEditing.textEditId;
  DocObjectPtr edited = editId != 0 ? objectById(doc, editId) : nullptr;
  // The edited text skips the layer, sheet and box tests, so it can be hit even where the filter
  // would refuse it.
  if (edited && edited->kind == okText) candidates.push_back(edited);
  for (auto it = doc.objects.rbegin(); it != doc.objects.rend(); ++it) {
    const DocObject& object = **it;
    if (object.kind != okText || *it == edited || !pickable(object)) continue;
    const Rect b = objectBounds(object);
    const double grow = object.text.size + tolerance;
    // Text with empty bounds stays a candidate, because its carets may still be near p. The box is
    // only a coarse sieve; the caret distance decides below.
    if (isEmpty(b) || rectHolds(grownRect(b, grow), p)) candidates.push_back(*it);
  }
  for (const DocObjectPtr& object : candidates) {
    const TextCaretLayout lines = caretsOf(*object);
    const CaretHit hit = nearestCaret(lines, p);
    // The first candidate within reach wins, not the nearest one, so the order of the list sets
    // the priority.
    if (hit.found && hit.distance <= std::max(tolerance, textPickTolerance(*object, lines)))
      return {object, hit.line, hit.byteIndex};
  }
  return {};
}

}  // namespace torlen
