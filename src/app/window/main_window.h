#pragma once

// The main window around the document: the menu bar and the toolbar along the top, the docked
// side panels, the view tabs with the view between them, and the status bar along the bottom.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "geometry/core/core.h"
#include "state/dock/dock.h"

namespace torlen {

struct AppState;
enum Icon : std::uint8_t;

// ---- The window ----

// Lays out and draws the main window for this frame; the milliseconds spent drawing the view.
double layoutMainWindow(AppState& app);
// The File, Edit, View, Toolpaths and Help menus in rect.
void drawMenuBar(AppState& app, const UiRect& rect);

// ---- The dock ----

// One side (0 left, 1 right) in rect: its strip with "Show panel" when closed, else its stacks
// with their tab bars, collapse button, contents and the splitters between them.
void drawDockSide(AppState& app, std::int64_t side, const UiRect& rect, bool open, bool present,
                  double tabHeight, double buttonSize);
// The tab drag: started by a press on a tab, moving past 8 pixels, dropped on release.
void updateTabDrag(AppState& app, const UiRect& viewRect);
DropTarget dockDropTarget(const AppState& app, Vec2 point, const UiRect& viewRect);
void drawDockDropIndicator(AppState& app, const DropTarget& target, const UiRect& viewRect);
// A tab is pressed or being dragged.
bool dockDragActive(const AppState& app);
void cancelDockDrag(AppState& app);

// ---- Panels ----

// Where drawPanelSections drew the section asked to be scrolled to.
struct SectionReveal {
  bool drawn = false;
  double y = 0;
};
// The panel's sections in order, each header with its body while open, or the hint of an
// empty tab.
SectionReveal drawPanelSections(AppState& app, std::int64_t panel);
// The dock area's scroll offset kept per panel and form kind, put back when the area's content
// changes.
void restorePanelScroll(AppState& app, std::string_view dockId, std::int64_t panel,
                        std::int64_t formKind);
// Scrolls a dock area while a section header is dragged near its top or bottom edge.
void scrollDuringSectionDrag(AppState& app);
// The "paneltab" menu, the section menu and the hidden-sections list.
void drawWorkspaceMenus(AppState& app);
// Brings a section into view: back on a tab if it was hidden, open, its panel forward.
void unhidePanel(AppState& app, std::string_view section);

// ---- The toolbar ----

// Draws the command in the current layout cell and runs it when clicked this frame: an icon
// button for an empty label, else an item of the open menu. An unknown id draws nothing.
void toolbarCommand(AppState& app, std::string_view id, std::string_view label);
// icNone for an id that is no command.
Icon toolbarIcon(std::string_view id);
void drawToolbar(AppState& app, const UiRect& rect);
// Where an item dropped at position i would go.
double toolbarInsertX(const AppState& app, std::int64_t i);
// The first drawn item whose centre lies right of x, else the item count.
std::int64_t toolbarDropIndex(const AppState& app, double x);
// Stores both lists and writes the settings; a failure shows in the status line.
void setToolbarLayout(AppState& app, std::vector<std::string> order,
                      std::vector<std::string> hidden);

// The toolbar's list of commands and separators ("|").
struct ToolbarCommandName {
  std::string_view id;
  std::string_view label;
};
// The 31 commands in the command table's order.
std::span<const ToolbarCommandName> toolbarRegistry();
// The 40 entries of the default order.
std::span<const std::string_view> defaultToolbarOrder();
// The id itself when it is no command.
std::string_view toolbarLabel(std::string_view id);
bool isToolbarCommand(std::string_view id);
// The toolbar as shown: the saved order (the default when empty) without hidden, unknown and
// repeated commands, then every other command not hidden put before the first command that
// follows it in the default order and is in the list, or at the end.
std::vector<std::string> effectiveToolbar(std::span<const std::string> order,
                                          std::span<const std::string> hidden);
// The same into a list whose storage is kept.
void effectiveToolbarInto(std::span<const std::string> order, std::span<const std::string> hidden,
                          std::vector<std::string>& list);
void hideToolbarItem(std::vector<std::string>& list, std::vector<std::string>& hidden,
                     std::int64_t i);
void moveToolbarItem(std::vector<std::string>& list, std::int64_t from, std::int64_t to);
void insertToolbarSeparator(std::vector<std::string>& list, std::int64_t at);
void showToolbarItem(std::vector<std::string>& list, std::vector<std::string>& hidden,
                     std::string_view id);

// ---- The status bar ----

void drawStatusBar(AppState& app, const UiRect& rect);
// "Mode: " the tool, "   Job: " the job's size, then the selection's size, the side and the
// sheet when they apply.
std::string statusModeText(AppState& app);

}  // namespace torlen
