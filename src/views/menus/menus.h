#pragma once

// The context menus of the views: "ruler2d" on a ruler, "view2d" in the 2D view, with the
// guide lines near the click, the view's settings or the selection's entries; and the
// guide-line dialog.

#include <cstdint>
#include <string>
#include <string_view>

namespace torlen {

struct AppState;

// Draws the open context menu of the views, if any, and runs the entry chosen this frame.
void drawViewContextMenus(AppState& app);

void rulerMenuItems(AppState& app);
void viewMenuItems(AppState& app, bool is3D);
void selectionMenuItems(AppState& app, bool is3D);
// A new toolpath of the kind, with the right side panel opened for its form.
void startToolpathFromMenu(AppState& app, std::int64_t kind, std::string_view name);
// The dialog that creates, edits or deletes a guide line, drawn while its window is open.
void drawGuideLineDialog(AppState& app);

// "n vector(s) selected", with " and m component(s)" when components are selected too.
std::string selectionMenuTitle(std::int64_t vectors, std::int64_t components);

}  // namespace torlen
