/*
 * Refreshes the shared toolpath lines, then hands them to the 3D view and clears its dirty flag.
 */
#include "commands/tools/toolpath_lines/toolpath_lines.h"
#include "state/app_state.h"
#include "views/view3d/scene_refresh.h"

namespace torlen {

void rebuildToolpathBatches(AppState& app) {
  refreshToolpathLines(app);
  app.view3D.toolpathBatches = app.command.toolpathLines;
  app.view3D.toolpathBatchesDirty = false;
}

}  // namespace torlen
