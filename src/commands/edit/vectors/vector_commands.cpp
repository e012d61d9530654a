/*
 * Joins, combines and converts the selected vectors, and turns avoid areas back into ordinary
 * ones. Each command gathers its inputs from the selection and leaves with false while the
 * document is still untouched; only then does it record the undo step, change the objects and call
 * markDocumentChanged. Weld, Intersect and Subtract work on polygons: closed paths are flattened,
 * merged and clipped, and the resulting rings become paths again.
 */
#include <string>
#include <vector>

#include "commands/edit/vectors/vectors.h"
#include "commands/end_tool.h"
#include "document/object_edit.h"
#include "document/object_query.h"
#include "document/selection.h"
#include "document/undo.h"
#include "fonts/text/text_outlines.h"
#include "geometry/edit/join_cut.h"
#include "geometry/path/arc_recognition.h"
#include "geometry/polygon/polygon_ops.h"
#include "state/app/app.h"
#include "state/app_state.h"

namespace torlen {

namespace {

constexpr const char* kCombineLabels[] = {"Weld", "Intersect", "Subtract"};

// The closed paths of the object flattened at 0.01 mm and merged even-odd.
PolygonSet closedPolygonsOf(const DocObject& object) {
  // Open paths enclose no area and are left out, so an object without a closed path yields an
  // empty set.
  std::vector<Path> closed;
  forEachObjectPath(object, [&](const Path& path) {
    if (path.closed) closed.push_back(path);
  });
  return pathsToPolygons(closed, 0.01);
}

// Each object is merged on its own first, then the pooled rings are united non-zero. Where two
// objects overlap, the area stays filled; one even-odd pass over everything would cut the overlap
// out.
PolygonSet unionOfObjects(std::span<const DocObjectPtr> objects) {
  PolygonSet all;
  for (const DocObjectPtr& object : objects) {
    PolygonSet rings = closedPolygonsOf(*object);
    all.insert(all.end(), std::make_move_iterator(rings.begin()),
               std::make_move_iterator(rings.end()));
  }
  return unionPolygons(all, frNonZero, kClipScale);
}

// One undo step under the label; the selection is replaced by the paths, selected.
void addCombinedPaths(AppState& app, const std::vector<Path>& paths, const char* label) {
  Document& doc = *app.doc;
  pushUndo(doc, label);
  deleteSelected(doc);
  for (const Path& path : paths) addPathObject(doc, path, label)->selected = true;
  markDocumentChanged(app);
}

}  // namespace

bool joinSelectedVectors(AppState& app, double tolerance) {
  if (!app.doc) return false;
  Document& doc = *app.doc;
  std::vector<DocObjectPtr> open;
  std::vector<Path> paths;
  for (const DocObjectPtr& object : selectedObjects(doc)) {
    // Closed paths, texts, groups and images are passed over and stay in the document as they are.
    if (object->kind != okPath || object->path.closed) continue;
    open.push_back(object);
    paths.push_back(dupPath(object->path));
  }
  if (open.empty()) return false;
  // Joined before the undo step is pushed, so an error thrown here leaves neither a step nor a
  // half-changed document.
  const std::vector<Path> joined = joinPaths(paths, tolerance);
  pushUndo(doc, "Join vectors");
  for (const DocObjectPtr& object : open) removeObject(doc, object->id);
  for (const Path& path : joined) addPathObject(doc, path, "Joined")->selected = true;
  markDocumentChanged(app);
  return true;
}

bool combineVectors(AppState& app, std::int64_t op) {
  // The range check also guards kCombineLabels, which op indexes at the end.
  if (!app.doc || op < 0 || op > 2) return false;
  const std::vector<DocObjectPtr> picked = selectedInOrder(*app.doc);
  PolygonSet result;
  if (op == 0) {
    // Weld accepts a single object, whose own closed paths are then merged.
    result = unionOfObjects(picked);
    if (result.empty()) return false;
  } else {
    if (picked.size() < 2) return false;
    // With A, B and C picked in that order, Intersect has subjectAt 0 and clips A with B and C
    // united; Subtract has subjectAt 2 and cuts A and B united out of C.
    const std::size_t subjectAt = op == 1 ? 0 : picked.size() - 1;
    std::vector<DocObjectPtr> others;
    for (std::size_t i = 0; i < picked.size(); ++i)
      if (i != subjectAt) others.push_back(picked[i]);
    const PolygonSet subject = closedPolygonsOf(*picked[subjectAt]);
    const PolygonSet tool = unionOfObjects(others);
    if (subject.empty() || tool.empty()) return false;
    result = clipPolygons(subject, tool, op == 1 ? coIntersection : coDifference, frNonZero,
                          frNonZero, kClipScale);
  }
  std::vector<Path> paths;
  paths.reserve(result.size());
  for (const Polyline& ring : result) paths.push_back(pathFromPolyline(ring, 0.012, true));
  addCombinedPaths(app, paths, kCombineLabels[op]);
  return true;
}

bool convertTextToVectors(AppState& app) {
  if (!app.doc) return false;
  Document& doc = *app.doc;
  std::vector<DocObjectPtr> texts;
  for (const DocObjectPtr& object : selectedObjects(doc))
    if (object->kind == okText) texts.push_back(object);
  if (texts.empty()) return false;
  // The outlines are made while the texts are still in place; the document changes only once all
  // of them exist.
  std::vector<DocObjectPtr> outlines;
  for (const DocObjectPtr& text : texts) {
    std::vector<DocObjectPtr> made = textOutlineObjects(*text);
    outlines.insert(outlines.end(), made.begin(), made.end());
  }
  pushUndo(doc, "Convert text to vectors");
  for (const DocObjectPtr& text : texts) removeObject(doc, text->id);
  for (const DocObjectPtr& outline : outlines) {
    outline->selected = true;
    addObject(doc, outline);
  }
  markDocumentChanged(app);
  return true;
}

bool turnAvoidAreasBack(AppState& app) {
  if (!app.doc) return false;
  Document& doc = *app.doc;
  std::vector<DocObjectPtr> areas;
  for (const DocObjectPtr& object : selectedObjects(doc))
    if (object->avoid) areas.push_back(object);
  if (areas.empty()) {
    showStatus(app, "Select an avoid area first");
    return false;
  }
  pushUndo(doc, "Turn back into vectors");
  // The flag is changed in place on the document's own objects, so the undo step has to be
  // recorded before this loop.
  for (const DocObjectPtr& object : areas) object->avoid = false;
  doc.changed = true;
  markDocumentChanged(app);
  const std::size_t n = areas.size();
  showStatus(app, std::to_string(n) + (n == 1 ? " avoid area is ordinary vectors again"
                                              : " avoid areas are ordinary vectors again"));
  return true;
}

}  // namespace torlen
