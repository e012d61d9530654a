#include "app/stand_ins.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/shell_clock.h"
#include "commands/edit/edit.h"
#include "document/document.h"
#include "document/undo.h"
#include "machine/controllerlink/controllerlink.h"
#include "machinejobs/machinecontrol/machinecontrol.h"
#include "state/app_state.h"
#include "ui/widgets/widgets.h"

namespace torlen {

// ---- Updates, crash reports and example projects ----

void takeExampleDownloads(AppState&) {}
void exampleDownloadWindow(AppState&) {}
void projectNoticeWindow(AppState&) {}

// ---- Setup sheets, notes and quotes; clip art ----

void clipEditorWindow(AppState&) {}

// ---- Editing, components and panel actions ----


// ---- Interactive tools and views ----


// ---- Laser, 3D and special toolpaths; posts ----

// ---- Machine jobs and the machine panel ----


// ---- The main window's neighbours ----


}  // namespace torlen
