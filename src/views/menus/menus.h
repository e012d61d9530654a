#pragma once

// The context menus of the views: "lead2d" on a lead marker, "ruler2d" on a ruler, "view2d"
// in the 2D view with the guide lines near the click, and "view3d" in the 3D view; each shows
// the node-editing entries, the selected vectors' or components' entries, or the view's own
// settings. And the guide-line dialog.

#include <cstdint>
#include <string>
#include <string_view>

namespace torlen {

struct AppState;

// Draws the open context menu of the views, if any, and runs the entry chosen this frame.
void drawViewContextMenus(AppState& app);

void leadMenuItems(AppState& app);
void rulerMenuItems(AppState& app);
void nodeMenuItems(AppState& app);
void viewMenuItems(AppState& app, bool is3D);
void selectionMenuItems(AppState& app, bool is3D);
void componentMenuItems(AppState& app);
// A new toolpath of the kind, with the right side panel opened for its form.
void startToolpathFromMenu(AppState& app, std::int64_t kind, std::string_view name);
// The dialog that creates, edits or deletes a guide line, drawn while its window is open.
void drawGuideLineDialog(AppState& app);

// Export as Clipart of the selected vectors (what 1) or the selected component (what 0), which
// the context menus' items hand to the clip-art library through this hook.
using ExportAsClipartHook = void (*)(AppState& app, std::int64_t what);
void setExportAsClipartHook(ExportAsClipartHook hook);

// "n vector(s) selected", with " and m component(s)" when components are selected too.
std::string selectionMenuTitle(std::int64_t vectors, std::int64_t components);

}  // namespace torlen
