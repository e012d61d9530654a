#pragma once

// The Modeling tab page of the side panel: component tools, the Component Tree and its
// drag-and-drop, component transforms and organising, Component Properties and the model's
// place in the material's depth.

#include <cstdint>
#include <span>

#include "panels/components/components.h"

namespace torlen {

struct AppState;

// The page, once per section the shell asks for (the whole page with no section named).
void modelingPage(AppState& app);
// The warning that the model does not fit the material, with its "Fit the model" link.
void fitModelNotice(AppState& app);
// The Fit Model to Material window, every frame while the tool is open (beginFitModel opens
// it); closing it without Apply puts the previewed model back.
void fitModelDialog(AppState& app);
// The drag-and-drop of the Component Tree over the rows it drew in this frame: a move of more
// than 6 px (x the UI scale) starts it, the release reorders the component among its siblings
// under one model undo step, Escape cancels it without reaching the active tool.
void componentReorderDrag(AppState& app, std::span<const ComponentTreeRow> rows);

}  // namespace torlen
