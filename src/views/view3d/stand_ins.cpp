// Calls of the 3D view into parts that do not exist yet, each with its owner's signature and
// marked with its owner. Each hits nothing, starts nothing or does nothing until its owner
// lands; a command says "<label> is not available yet" in the status line.
#include "commands/edit/edit.h"
#include "commands/tools/markers/model_tabs.h"
#include "document/document.h"
#include "simulation/scene/scene.h"
#include "state/app_state.h"
#include "views/view3d/press_targets.h"
#include "views/view3d/scene_refresh.h"

namespace torlen {

// commands/tools/markers: a model tab's z range; the tab stays as it is.
void setModelTabZRange(AppState&, std::int64_t, double, double) {}

// The editing tools' scene refreshes.
void refreshOtherSideRelief(AppState&, double) {}
void refreshOtherSideSim(AppState&, double) {}
int simulationSide(const AppState& app) {
  return app.doc ? static_cast<int>(app.doc->activeSide) : 0;
}

}  // namespace torlen
