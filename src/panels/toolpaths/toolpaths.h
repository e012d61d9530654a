#pragma once

// The toolpaths page and its windows: the toolpath list with its warnings, the colour row and
// calculation bar, the Preview Toolpaths and Save Toolpaths forms with the touch-plate help, and
// the machining time window.

#include <cstdint>
#include <span>

#include "geometry/core/core.h"
#include "ui/core/core.h"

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

// One row of the toolpath list as drawn in this frame.
struct ToolpathRow {
  std::int64_t id = 0;
  UiRect rect;
};

// The current sheet and side's toolpaths, one row each with its output tick, name, tool and the
// most important problem of its last calculation. A click selects, a double click opens the
// toolpath's form, and with allowReorder a row dragged more than 6 px moves the toolpath.
void toolpathList(AppState& app, bool allowReorder);
// The drag of the rows drawn in this frame: the marker at the insertion point, the move on
// release; Escape cancels (and is consumed).
void toolpathDragReorder(AppState& app, std::span<const ToolpathRow> rows);

// "Colour": the toolpath's colour with 16 swatches, and "Automatic".
void toolpathColourRow(AppState& app, Toolpath& toolpath);
// While a calculation runs: its progress and "Cancel calculation".
void calculationBar(AppState& app);

// The forms, once per frame while they are the active feature's.
void saveToolpathsPanel(AppState& app);
void previewToolpathsPanel(AppState& app);
// A shown, finished preview is run again; else the next Play or preview loads afresh.
void refreshPreview(AppState& app);
// "Previous toolpath" (-1) and "Next toolpath" (1): the 3D view seeks to the start of the
// toolpath before or after the one at the current position; two presses of Previous within 2 s
// go on to the toolpath before.
void stepPreviewToolpath(AppState& app, int direction);
// Selects the toolpath and previews it alone from the start, playing on when the preview played.
void previewToolpathAlone(AppState& app, const Toolpath& toolpath);

}  // namespace torlen
