#pragma once

// The toolpaths page and its windows.

#include <cstdint>

#include "geometry/core/core.h"

namespace torlen {

struct AppState;
struct Toolpath;

// Opens "Machining time by toolpath".
void openMachiningTimeWindow(AppState& app);
// The window, each frame while it is open: the active sheet's toolpaths by side with their
// estimated times, the total of the ticked ones and the choice of what the estimate comes from.
void machiningTimeWindow(AppState& app);

// The page, once per section the shell asks for (the whole page with no section named):
// "Material Setup", "Toolpath Operations" and "Toolpath List".
void toolpathsPage(AppState& app);
// A new toolpath form of the kind named label and a number, shown in the dock panel being
// drawn.
void startToolpathForm(AppState& app, std::int64_t kind, const char* label);
// The cut bounds of the toolpath, measured again only when its id or the revision of its moves
// differs from the last call.
Box3 cachedCutBounds(AppState& app, const Toolpath& toolpath);

// The rows of the current toolpaths, with their ticks and warnings; rows can be dragged into a
// new order when allowReorder is set.
void toolpathList(AppState& app, bool allowReorder);
// The toolpath's display colour row.
void toolpathColourRow(AppState& app, Toolpath& toolpath);
// The progress of the running calculation, with its Cancel button.
void calculationBar(AppState& app);
// The Preview Toolpaths form.
void previewToolpathsPanel(AppState& app);
// The Save Toolpaths form.
void saveToolpathsPanel(AppState& app);

}  // namespace torlen
