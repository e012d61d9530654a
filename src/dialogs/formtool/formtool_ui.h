#pragma once

// The designer's blocks, drawn by its window in every frame.

#include "dialogs/formtool/formtool.h"
#include "ui/core/core.h"

namespace torlen {

struct AppState;

// The left column's controls below the canvas: snap and "New section", the vector, the
// preset, the size and the point rows.
void sectionControls(AppState& app, FormDesigner& designer, bool vectorFound);
// The section canvas in rect.
void sectionCanvas(AppState& app, FormDesigner& designer, const UiRect& rect);
// The turned cutter, "Reset view" and the undercut sentence, side x side.
void cutterPreviewColumn(AppState& app, FormDesigner& designer, double side);

}  // namespace torlen
