/*
 * Undoes the newest step through the ordinary undo command, then removes from both redo lists what
 * that undo added, so older redo entries stay.
 */
#include "commands/tools/take_back_step.h"

#include <algorithm>
#include <cstddef>

#include "commands/edit/edit.h"
#include "commands/end_tool.h"
#include "document/undo.h"
#include "state/app_state.h"

namespace torlen {

void takeBackLastStep(AppState& app) {
  if (!app.doc) return;
  Document& doc = *app.doc;
  ReliefUndoState& history = app.reliefUndo;
  // The serial and both list sizes have to be read before undoCommand: the later comparisons use
  // them to tell which redo entries are new and whether the document's own step went.
  const std::int64_t serial = lastUndoSerial(doc);
  const std::size_t redoBefore = doc.redoSteps.size();
  const std::size_t modelRedoBefore = history.modelRedo.size();
  undoCommand(app);
  if (doc.redoSteps.size() > redoBefore)
    doc.redoSteps.erase(doc.redoSteps.begin() + static_cast<std::ptrdiff_t>(redoBefore),
                        doc.redoSteps.end());
  if (history.modelRedo.size() > modelRedoBefore)
    history.modelRedo.erase(
        history.modelRedo.begin() + static_cast<std::ptrdiff_t>(modelRedoBefore),
        history.modelRedo.end());
  // A step of the 3D model alone leaves the document's step and its shifts in place.
  if (lastUndoSerial(doc) != serial)
    std::erase_if(history.vectorShifts,
                  [serial](const VectorShift& shift) { return shift.serial == serial; });
  markDocumentChanged(app);
  markReliefChanged(app);
}

}  // namespace torlen
