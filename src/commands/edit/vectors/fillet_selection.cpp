/*
 * Applies the fillet tool's corner kind and size to the corners of the selected paths in one
 * undoable step, adds the number done to the tool's count and reports it in the status line.
 */
#include <cmath>
#include <string>
#include <vector>

#include "commands/edit/vectors/vectors.h"
#include "commands/end_tool.h"
#include "commands/tools/corners/corners.h"
#include "document/undo.h"
#include "geometry/edit/corner_features.h"
#include "state/app/app.h"
#include "state/app_state.h"

namespace torlen {

void filletSelectedCorners(AppState& app) {
  if (!app.doc) return;
  std::vector<DocObjectPtr> objects;
  // Top-level paths only: a selected group is not opened.
  for (const DocObjectPtr& object : app.doc->objects)
    if (object->selected && object->kind == okPath) objects.push_back(object);
  if (objects.empty()) {
    showStatus(app, "Select the vectors to round off first");
    return;
  }
  FilletToolState& tool = app.interactiveTools.fillet;
  const double size = cornerSizeOf(tool);
  // A typed size such as 1/0 would make corners of NaN coordinates.
  if (!std::isfinite(size)) return;
  // The new paths are built aside and stored only if some corner changed, so a run without effect
  // leaves no undo step. paths[i] belongs to objects[i].
  std::vector<Path> paths;
  paths.reserve(objects.size());
  std::int64_t total = 0;
  for (const DocObjectPtr& object : objects) {
    CornersDone done = applyCornerToAll(object->path, tool.cornerKind, size);
    total += done.changed;
    paths.push_back(std::move(done.path));
  }
  if (total == 0) {
    showStatus(app, "The selected vectors have no corners to do");
    return;
  }
  pushUndo(*app.doc, "Fillet corners");
  for (std::size_t i = 0; i < objects.size(); ++i) objects[i]->path = std::move(paths[i]);
  tool.filletCount += total;
  markDocumentChanged(app);
  showStatus(app, std::to_string(total) + (total == 1 ? " corner done" : " corners done"));
}

}  // namespace torlen
