#pragma once

// The Modeling tab page of the side panel: component tools, the Component Tree and its
// drag-and-drop, component transforms and organising, Component Properties and the model's
// place in the material's depth.

#include <cstdint>
#include <span>
#include <vector>

#include "ui/core/core.h"

namespace torlen {

struct AppState;

// One row the Component Tree drew in this frame.
struct ComponentTreeRow {
  std::int64_t component = 0;
  std::int64_t parent = 0;  // 0 at the top level
  std::int64_t index = 0;   // among its siblings
  std::int64_t depth = 0;
  UiRect rect;  // pixels
};

// What the Component Tree drew: its rows, and a component whose delete button was pressed (0
// none).
struct ComponentTreeResult {
  std::vector<ComponentTreeRow> rows;
  std::int64_t deleteId = 0;
};

// The page, once per section the shell asks for (the whole page with no section named).
void modelingPage(AppState& app);
// The warning that the model does not fit the material, with its "Fit the model" link.
void fitModelNotice(AppState& app);
// The drag-and-drop of the Component Tree over the rows it drew in this frame: a move of more
// than 6 px (x the UI scale) starts it, the release reorders the component among its siblings
// under one model undo step, Escape cancels it without reaching the active tool.
void componentReorderDrag(AppState& app, std::span<const ComponentTreeRow> rows);

// The Component Tree's rows; fills the tree drag when a row is pressed.
ComponentTreeResult componentTree(AppState& app);
// The Component Properties fields of one component.
void componentPropertiesPanel(AppState& app, std::int64_t componentId);

}  // namespace torlen
