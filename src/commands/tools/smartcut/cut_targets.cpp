/*
 * Finds where other vectors cross the one under the pointer, for the Smart Cut preview and the cut
 * itself. Candidates are narrowed by selection or visibility, sheet, side and bounds, and their
 * crossings with the path become a list of parameters. That list is cached in the tool state under
 * a key built from what it depends on, so hovering over an unchanged vector doesn't compute it
 * again.
 */
#include <algorithm>

#include "commands/tools/overlay/overlay.h"
#include "commands/tools/pick/pick.h"
#include "commands/tools/smartcut/smartcut.h"
#include "document/object_query.h"
#include "document/selection.h"
#include "document/undo.h"
#include "geometry/edit/edit.h"
#include "geometry/path/path.h"
#include "state/app_state.h"

namespace torlen {

namespace {

constexpr double kReach = 0.01;  // mm a cutter's bounds may stand off the path's

// Touching counts as overlap, and so does a gap up to m: edges at 5 and 5.005 overlap with m 0.01.
bool overlapsGrown(const Rect& a, const Rect& b, double m) {
  return a.minX <= b.maxX + m && a.maxX >= b.minX - m && a.minY <= b.maxY + m &&
         a.maxY >= b.minY - m;
}

const Path* firstPathIn(const DocObject& object) {
  const Path* first = nullptr;
  forEachObjectPath(object, [&](const Path& path) {
    if (!first) first = &path;
  });
  return first;
}

SmartCutCacheKey keyFor(AppState& app, const DocObject& object, const Path& path) {
  const SmartCutToolState& tool = app.interactiveTools.smartCut;
  const Document& doc = *app.doc;
  SmartCutCacheKey key{object.id,
                       lastUndoSerial(doc),
                       static_cast<std::int64_t>(doc.objects.size()),
                       tool.smartCutBy,
                       tool.smartCutSelfCross,
                       pathHash(path),
                       {}};
  // The selection joins the key just in the mode where selected objects do the cutting; in other
  // modes selecting something must not discard the cached crossings.
  if (tool.smartCutBy == 1)
    for (const DocObjectPtr& selected : doc.objects)
      if (selected->selected) key.selectedIds.push_back(selected->id);
  return key;
}

}  // namespace

// Returns a copy, empty when there is no document, object or path.
Path firstPathOf(AppState& app, std::int64_t objectId) {
  if (!app.doc) return {};
  const DocObjectPtr object = objectById(*app.doc, objectId);
  if (!object) return {};
  const Path* first = firstPathIn(*object);
  return first ? *first : Path{};
}

Path pickedPath(AppState& app, std::int64_t id) { return firstPathOf(app, id); }

std::vector<Path> cuttingPaths(AppState& app, const DocObject& object) {
  std::vector<Path> out;
  if (!app.doc) return out;
  const Document& doc = *app.doc;
  const Path* own = firstPathIn(object);
  if (!own) return out;
  const Rect reach = pathBounds(*own);
  const bool bySelection = app.interactiveTools.smartCut.smartCutBy == 1;
  const std::vector<DocObjectPtr> candidates =
      bySelection ? selectedObjects(doc) : visibleObjects(doc);
  for (const DocObjectPtr& candidate : candidates) {
    // An object is not its own cutter here; crossings of the path with itself are asked for
    // separately in cutParameters.
    if (candidate->id == object.id || candidate->kind == okBitmap) continue;
    if (candidate->sheet != doc.activeSheet) continue;
    if (doc.job.doubleSided && candidate->side != doc.activeSide) continue;
    forEachObjectPath(*candidate, [&](const Path& path) {
      // The coarse bounds weed out distant paths first, so exact bounds are computed just for
      // those that pass.
      if (segmentCount(path) < 1 || !overlapsGrown(coarsePathBounds(path), reach, kReach)) return;
      if (overlapsGrown(pathBounds(path), reach, kReach)) out.push_back(path);
    });
  }
  return out;
}

std::vector<double> cutParameters(AppState& app, const DocObject& object) {
  SmartCutToolState& tool = app.interactiveTools.smartCut;
  const Path* path = firstPathIn(object);
  if (!path || !app.doc) return {};
  SmartCutCacheKey key = keyFor(app, object, *path);
  if (key == tool.cacheKey) return tool.cachedParams;
  const std::vector<Path> cutters = cuttingPaths(app, object);
  tool.cachedParams = crossingParams(*path, cutters, tool.smartCutSelfCross != 0);
  // The key is stored after the parameters, so it describes the list now held; the two must be
  // changed together.
  tool.cacheKey = std::move(key);
  return tool.cachedParams;
}

void updateSmartCutHover(AppState& app, Vec2 point, double radius) {
  SmartCutToolState& tool = app.interactiveTools.smartCut;
  // The old hover is cleared before any return, so a pointer over nothing leaves no stale marks.
  tool.smartCutHoverId = 0;
  tool.smartCutHoverSection = {};
  tool.smartCutHoverCrossings.clear();
  if (!app.doc) return;
  const DocObjectPtr object = pickPathAt(app, point, radius);
  if (!object) return;
  tool.smartCutHoverId = object->id;
  const std::vector<double> params = cutParameters(app, *object);
  const Path& path = object->path;
  const std::int64_t last = segmentCount(path) - 1;
  for (const double f : params) {
    // The whole part of a parameter is the segment and the rest the place along it: 2.25 is a
    // quarter into segment 2. On a path of 4 segments, 4.0 is the very end, so it is held to
    // segment 3 at 1.0.
    const std::int64_t i = std::min(last, static_cast<std::int64_t>(f));
    tool.smartCutHoverCrossings.push_back(segmentPoint(path, i, f - static_cast<double>(i)));
  }
  if (tool.smartCutTakeOut == 0) tool.smartCutHoverSection = smartCutSection(path, params, point);
}

}  // namespace torlen
