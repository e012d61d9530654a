// Calls of the 3D view into parts that do not exist yet, each with its owner's signature and
// marked with its owner. Each hits nothing, starts nothing or does nothing until its owner
// lands; a command says "<label> is not available yet" in the status line.
#include "commands/edit/edit.h"
#include "commands/tools/escape.h"
#include "document/document.h"
#include "simulation/scene/scene.h"
#include "state/app_state.h"
#include "views/view3d/press_targets.h"
#include "views/view3d/scene_refresh.h"

namespace torlen {

// views/view3d picking.
PointerPick3D objectAtPointer3D(AppState&, Vec2) { return {}; }
PointerPick3D bitmapAt3D(AppState&, Vec2) { return {}; }
PointerPick3D componentAtPointer(AppState&, Vec2) { return {}; }
bool removeOffcutAtPointer(AppState&, Vec2) { return false; }

// views/view3d selection, node and component handles.
std::vector<ScreenHandle> componentHandles3D(AppState&) { return {}; }
std::vector<ScreenHandle> objectHandles3D(AppState&) { return {}; }

// views/view3d drawing tools, sculpt brush and edit drags.
void drawingToolPress3D(AppState&, Vec2) {}
void beginSculpt3D(AppState&, Vec2) {}
void beginEditDrag3D(AppState&, std::uint8_t, const PointerPick3D&, std::int64_t) {}
void editDragStep3D(AppState&, std::uint8_t) {}

// commands/tools: the editing tools' keys.
void editingShortcuts(AppState&) {}

// The editing tools' scene refreshes.
void refreshOtherSideRelief(AppState&, double) {}
void refreshOtherSideSim(AppState&, double) {}
int simulationSide(const AppState& app) {
  return app.doc ? static_cast<int>(app.doc->activeSide) : 0;
}

}  // namespace torlen
