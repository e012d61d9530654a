/*
 * Marks the selected closed vectors as avoid areas, with a clearance and a pass-over flag, in one
 * undo step. Vectors that are not closed are skipped and counted in the status line; with no
 * closed one the command stops before changing the design.
 */
#include <cmath>
#include <string>
#include <vector>

#include "commands/edit/vectors/vectors.h"
#include "commands/end_tool.h"
#include "document/object_query.h"
#include "document/selection.h"
#include "document/undo.h"
#include "state/app/app.h"
#include "state/app_state.h"

namespace torlen {

bool isClosedShape(const DocObject& object) {
  if (object.kind == okBitmap) return false;
  // Without "any", an object that has no paths would pass as closed. One open path is enough to
  // fail the whole object.
  bool any = false, allClosed = true;
  forEachObjectPath(object, [&](const Path& path) {
    any = true;
    allClosed = allClosed && path.closed;
  });
  return any && allClosed;
}

bool makeAvoidAreas(AppState& app, double clearance, bool passOver) {
  if (!app.doc) return false;
  Document& doc = *app.doc;
  std::vector<DocObjectPtr> chosen;
  std::size_t skipped = 0;
  for (const DocObjectPtr& object : selectedObjects(doc)) {
    if (isClosedShape(*object))
      chosen.push_back(object);
    else
      ++skipped;
  }
  if (chosen.empty()) {
    showStatus(app, "Select closed vectors to make an avoid area");
    return false;
  }
  // Written so that a clearance that is not a number is stored as 0 too.
  const double stored = clearance > 0 && std::isfinite(clearance) ? clearance : 0.0;
  // At least one object is chosen by this point, so the step is not an empty one.
  pushUndo(doc, "Make avoid area");
  for (const DocObjectPtr& object : chosen) {
    object->avoid = true;
    // A negative or infinite clearance has become 0 as well.
    object->clearance = stored;
    object->passOver = passOver;
  }
  doc.changed = true;
  markDocumentChanged(app);
  const std::size_t n = chosen.size();
  std::string text = std::to_string(n) + (n == 1 ? " avoid area" : " avoid areas") +
                     ": the toolpaths keep out of " + (n == 1 ? "it" : "them") + " when calculated";
  if (skipped > 0)
    text += " (" + std::to_string(skipped) +
            (skipped == 1 ? " vector is not closed and stayed as it was)"
                          : " vectors are not closed and stayed as they were)");
  showStatus(app, text);
  return true;
}

}  // namespace torlen
