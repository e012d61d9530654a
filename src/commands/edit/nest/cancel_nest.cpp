/*
 * Ends a nest without a result: a running one is told to cancel and put back later by pollNest,
 * any other is put back at once by undoing its step while that is still the newest.
 */
#include <string_view>

#include "commands/components/components.h"
#include "commands/edit/edit.h"
#include "commands/edit/nest/nest.h"
#include "commands/edit/nest/nest_steps.h"
#include "commands/end_tool.h"
#include "document/undo.h"
#include "state/app_state.h"

namespace torlen {

void cancelNest(AppState& app) {
  if (nestRunning(app)) {
    cancelNestWorker();
    // Makes pollNest choose undoNest even when a packing has arrived.
    app.nest.session->cancelling = true;
    return;
  }
  undoNest(app);
}

void undoNest(AppState& app) { undoNestWith(app, "Nest cancelled"); }

void undoNestWith(AppState& app, std::string_view status) {
  if (app.nest.session) app.nest.session->active = false;
  if (app.doc) {
    Document& doc = *app.doc;
    if (undoLabel(doc) == "Nest") {
      const std::int64_t sheet = doc.activeSheet;
      undo(doc);
      // Otherwise redo could bring back moves the user has cancelled.
      clearRedo(doc);
      // The nest may have shown a sheet it added; the relief follows the sheet put back.
      if (doc.activeSheet != sheet && app.relief) {
        syncRelief(app);
        syncComponentLayers(app);
      }
    }
  }
  app.nest.session.reset();
  markDocumentChanged(app);
  showStatus(app, status);
}

}  // namespace torlen
