/*
 * Decides whether the current selection can feed a toolpath of a given kind, and returns the ids
 * of the objects to use. Picture kinds look for an image, mouldings for a profile picked last, and
 * 3D kinds pass without a selection, while the rest need at least one vector that is not an avoid
 * area. A refusal shows its reason in the status and returns a default check. The document itself
 * is only read.
 */
#include <vector>

#include "commands/toolpaths/toolpath_commands.h"
#include "document/object_query.h"
#include "document/selection.h"
#include "state/app/app.h"
#include "state/app_state.h"
#include "state/toolpathform/toolpath_params.h"
#include "toolpaths/machining3d/surface_grid.h"

namespace torlen {
namespace {

constexpr const char* kSelectImageFirst = "Select an image first (File > Import Image)";

SourceCheck failedSourceCheck(AppState& app, std::string_view message) {
  showStatus(app, message);
  return SourceCheck{};
}

}  // namespace

std::vector<std::int64_t> selectedCutIds(const AppState& app) {
  std::vector<std::int64_t> ids;
  if (!app.doc) return ids;
  for (const DocObjectPtr& object : selectedObjects(*app.doc))
    if (!object->avoid) ids.push_back(object->id);
  return ids;
}

// The first selected bitmap object that really holds a picture; one without its bitmap is passed
// over.
DocObjectPtr selectedImage(const AppState& app) {
  if (!app.doc) return nullptr;
  for (const DocObjectPtr& object : selectedObjects(*app.doc))
    if (object->kind == okBitmap && object->bitmap) return object;
  return nullptr;
}

// Splits the selection by the order of picking: A, B, then C gives C as last and A and B as
// others. Avoid areas and objects without paths are left out first. With fewer than two left, last
// stays null, which callers must test.
BoundarySplit selectionWithBoundary(AppState& app) {
  BoundarySplit split;
  if (!app.doc) return split;
  std::vector<DocObjectPtr> kept;
  for (const DocObjectPtr& object : selectedInOrder(*app.doc))
    if (!object->avoid && !objectPaths(*object).empty()) kept.push_back(object);
  if (kept.size() < 2) return split;
  split.last = kept.back();
  kept.pop_back();
  split.others = std::move(kept);
  return split;
}

SourceCheck checkToolpathSources(AppState& app, std::int64_t kind) {
  const std::vector<std::int64_t> collected = selectedCutIds(app);
  switch (kind) {
    case fkLaserPicture: {
      const DocObjectPtr image = selectedImage(app);
      if (!image) return failedSourceCheck(app, kSelectImageFirst);
      return SourceCheck{true, {image->id}};
    }
    case fkPhotoVCarve: {
      const DocObjectPtr image = selectedImage(app);
      if (!image) return failedSourceCheck(app, kSelectImageFirst);
      // The image id goes first and is skipped in the loop, so it is not listed twice: image 7
      // picked with 3 and 9 gives 7, 3, 9.
      SourceCheck check{true, {image->id}};
      for (std::int64_t id : collected)
        if (id != image->id) check.ids.push_back(id);
      // One id means the image alone, which is not enough when the lines are to follow selected
      // vectors.
      if (check.ids.size() == 1 && app.toolpathForm.photoVCarve.lines == plSelectedVectors)
        return failedSourceCheck(app,
                                 "Select the vectors to follow with the image (Shift-click), or "
                                 "pick other lines");
      return check;
    }
    case fkMoulding: {
      const BoundarySplit split = selectionWithBoundary(app);
      if (!split.last)
        return failedSourceCheck(app,
                                 "Select the drive rail(s), then the profile vector last "
                                 "(Shift-click)");
      const std::vector<Path> paths = objectPaths(*split.last);
      if (!paths.empty() && paths.front().closed)
        return failedSourceCheck(app,
                                 "The profile (the last selected vector) must be an open vector");
      SourceCheck check{true, collected};
      check.ids.push_back(split.last->id);
      return check;
    }
    // The selection matters only when the boundary comes from vectors; otherwise an empty list is
    // passed on, so that selected objects do not become sources by accident.
    case fkRough3D:
      return SourceCheck{true, app.toolpathForm.rough3d.boundary == mbVectors
                                   ? collected
                                   : std::vector<std::int64_t>{}};
    case fkFinish3D:
      return SourceCheck{true, app.toolpathForm.finish3d.boundary == mbVectors
                                   ? collected
                                   : std::vector<std::int64_t>{}};
    default:
      break;
  }
  if (!collected.empty()) return SourceCheck{true, collected};
  // Looked up only to choose the message: a selection of nothing but avoid areas is told apart
  // from an empty one.
  bool anyAvoid = false;
  if (app.doc)
    for (const DocObjectPtr& object : selectedObjects(*app.doc)) anyAvoid |= object->avoid;
  return failedSourceCheck(app, anyAvoid ? "Avoid areas can't be used for toolpaths: select "
                                           "other vectors"
                                         : "Select vectors first");
}

}  // namespace torlen
