/*
 * Changes which sheet is active and moves or copies the selected vectors to another sheet or to
 * the other side. The commands check their input first and record an undo step only once an edit
 * is certain, so a refused call leaves no empty step. Switching sheets records no step here, but
 * brings the relief and the simulation state into line with the new sheet.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "commands/components/components.h"
#include "commands/edit/edit.h"
#include "commands/end_tool.h"
#include "commands/objects.h"
#include "document/object_edit.h"
#include "document/selection.h"
#include "document/sheets.h"
#include "document/undo.h"
#include "state/app_state.h"

namespace torlen {

void setActiveSheet(AppState& app, std::int64_t index) {
  if (!app.doc) return;
  Document& doc = *app.doc;
  const std::int64_t count = static_cast<std::int64_t>(doc.sheetNames.size());
  // Out-of-range numbers go to the nearest sheet: of three sheets, 7 becomes 2 and -1 becomes 0.
  index = count <= 0 ? 0 : std::clamp<std::int64_t>(index, 0, count - 1);
  if (index == doc.activeSheet) return;
  deselectAll(doc);
  // Read before the switch, because activateSheet can change doc.job and the old value would be
  // lost.
  const double oldThickness = doc.job.thickness;
  activateSheet(doc, index);
  const double newThickness = doc.job.thickness;
  if (std::isnan(oldThickness) || std::isnan(newThickness) || oldThickness != newThickness)
    markReliefChanged(app);
  if (app.relief) {
    syncRelief(app);
    syncComponentLayers(app);
  }
  app.simulation.loaded = false;
  markDocumentChanged(app);
  showStatus(app, "Editing " + sheetName(doc, doc.activeSheet));
}

std::int64_t moveOrCopyToSheet(AppState& app, std::int64_t sheet, bool copy) {
  if (!app.doc) return 0;
  Document& doc = *app.doc;
  const std::vector<DocObjectPtr> selected = selectedObjects(doc);
  // Unlike setActiveSheet, a sheet number out of range is refused, not clamped.
  if (selected.empty() || sheet < 0 || sheet >= static_cast<std::int64_t>(doc.sheetNames.size()))
    return 0;
  std::int64_t count = 0;
  if (copy) {
    pushUndo(doc, "Copy to sheet");
    for (const DocObjectPtr& object : selected) {
      DocObjectPtr twin = cloneObject(*object);
      twin->selected = false;
      // The copy must not enter the document under the original's ids.
      clearObjectIds(*twin);
      addObject(doc, twin);
      // Set after the adding, so the requested sheet holds whatever sheet addObject may assign.
      setSheet(*twin, sheet);
      ++count;
    }
  } else {
    pushUndo(doc, "Move to sheet");
    setSheetOfObjects(doc, selected, sheet);
    // The list gathered above is separate from the selection flags, so its size still gives the
    // count afterwards.
    deselectAll(doc);
    count = static_cast<std::int64_t>(selected.size());
  }
  markDocumentChanged(app);
  showStatus(app, std::string(copy ? "Copied " : "Moved ") + std::to_string(count) +
                      " vector(s) to " + sheetName(doc, sheet));
  return count;
}

std::int64_t copyToOtherSide(AppState& app) {
  if (!app.doc) return 0;
  Document& doc = *app.doc;
  const std::vector<DocObjectPtr> selected = selectedObjects(doc);
  if (selected.empty() || !doc.job.doubleSided) return 0;
  pushUndo(doc, "Copy to other side");
  const std::vector<DocObjectPtr> copies = copyToOtherSide(doc, selected);
  markDocumentChanged(app);
  // The message names the target, so the active side is turned round: copying from side 1 reports
  // the top.
  showStatus(app, "Copied " + std::to_string(copies.size()) + " vectors to the " +
                      (doc.activeSide == 1 ? "top" : "bottom") + " side (mirrored)");
  return static_cast<std::int64_t>(copies.size());
}

}  // namespace torlen
