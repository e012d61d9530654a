/*
 * Draws the sections stacked in a dock panel and runs what rearranges them: dragging a heading,
 * the section and tab menus, and renaming a tab in place. The shared state is app.dock, where
 * panelSections holds each panel's ordered section keys, and tabRects and sectionRects hold the
 * areas a drop is tested against. To draw a panel, its list is walked and the page of each section
 * is called with soloSection naming the one section wanted. The menu steps run in a fixed order,
 * because the section menu sets the panel that the tab menu then reads. Scroll offsets are kept
 * apart for each dock area and content, so switching tabs returns to the old position.
 */
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/window/main_window.h"
#include "clipart/panel/panel.h"
#include "help/viewer/viewer.h"
#include "panels/drawing/drawing.h"
#include "panels/machine/machine.h"
#include "panels/modeling/modeling.h"
#include "panels/sheets/sheets.h"
#include "panels/toolpaths/toolpaths.h"
#include "state/app_state.h"
#include "ui/widgets/widget_ids.h"
#include "ui/widgets/widgets.h"

namespace torlen {

namespace {

constexpr std::string_view kEmptyTabHint =
    "Drag a section heading here, or drop it onto this tab. Right-click a tab or section for "
    "more options.";

// The left and top edges count as inside, the right and bottom ones do not, so a point on the
// border between two adjoining rectangles belongs to just one of them.
bool pointInside(const UiRect& r, Vec2 p) {
  return p.x >= r.x && p.x < r.x + r.w && p.y >= r.y && p.y < r.y + r.h;
}

// Where a dragged section lands: onto a tab (at the end of its panel), or before or after the
// header under the pointer.
void dropSection(AppState& app, Vec2 p) {
  DockSectionState& dock = app.dock;
  const std::string key = dock.sectionDrag.key;
  // Tabs are tried before headers, so a tab wins where both lie under the pointer. The help panel
  // takes no sections.
  for (const auto& [panel, rect] : dock.tabRects) {
    if (!pointInside(rect, p) || panel == kHelpPanelId) continue;
    moveSection(app, key, panel, static_cast<std::int64_t>(dock.panelSections[panel].size()));
    showPanel(app, panel);
    return;
  }
  // The dragged section's own header is skipped, so letting go over it changes nothing, and
  // neither does a release outside all headers and tabs.
  for (const auto& [other, rect] : dock.sectionRects) {
    if (other == key || p.x < rect.x || p.x >= rect.x + rect.w) continue;
    if (p.y < rect.y || p.y >= rect.y + rect.h) continue;
    const std::int64_t panel = findPanelOfSection(app, other);
    if (panel < 0) return;
    const std::vector<std::string>& list = dock.panelSections[panel];
    auto at = static_cast<std::int64_t>(std::find(list.begin(), list.end(), other) - list.begin());
    if (p.y > rect.y + rect.h / 2) ++at;
    // Taking the section off its place first shifts the later ones up.
    const std::int64_t from = findPanelOfSection(app, key);
    // With the list A, B, C and A dropped on the lower half of B, at goes from 1 to 2, then back
    // to 1 because A stood before it, which gives B, A, C. A section coming from another panel
    // needs no such correction.
    if (from == panel) {
      const auto self = std::find(list.begin(), list.end(), key);
      if (self != list.end() && self - list.begin() < at) --at;
    }
    moveSection(app, key, panel, at);
    return;
  }
}

using PageProc = void (*)(AppState&);

// The tab page that draws a section, by the panel the registry gives it.
PageProc sectionPage(std::string_view key) {
  // The default panel decides, not the one the section is in now, so a section moved to another
  // tab is still drawn by its own page. A null result makes the caller draw nothing for that key.
  switch (sectionDefaultPanel(key)) {
    case kDrawingPanelId:
      return drawingPage;
    case kModelingPanelId:
      return modelingPage;
    case kLayersPanelId:
      return sheetsLayersPage;
    case kToolpathsPanelId:
      return toolpathsPage;
    case kMachinePanelId:
      return machinePage;
    case kRunPanelId:
      return runPage;
    case kConsolePanelId:
      return consolePage;
    case kClipartPanelId:
      return clipartPanel;
    default:
      return nullptr;
  }
}

// Names the one section the page is to draw while it lives, also when the page throws.
class SoloSection {
 public:
  // The destructor clears the name instead of restoring an earlier one, so two of these must not
  // be nested on the same dock state.
  SoloSection(DockSectionState& dock, std::string_view key) : dock_(dock) {
    dock_.soloSection = key;
  }
  SoloSection(const SoloSection&) = delete;
  SoloSection& operator=(const SoloSection&) = delete;
  ~SoloSection() { dock_.soloSection.clear(); }

 private:
  DockSectionState& dock_;
};

// A press turns into a drag only beyond 6 units of travel, 9 pixels at scale 1.5, so a slightly
// shaky click moves nothing.
void sectionDragStep(AppState& app) {
  UiContext& ui = *app.ui;
  SectionDrag& drag = app.dock.sectionDrag;
  if (!drag.active) return;
  // Before the release: moves and the release can come in one frame.
  if (!drag.moving && std::hypot(ui.mouse.x - drag.startX, ui.mouse.y - drag.startY) > 6 * ui.scale)
    drag.moving = true;
  // The drop comes before the reset because dropSection reads the key from the drag record. A
  // press that never moved is just forgotten.
  if (!ui.buttonsHeld[kLeftButton]) {
    if (drag.moving) dropSection(app, ui.mouse);
    drag = {};
    app.redrawRequest = true;
    return;
  }
  if (drag.moving) {
    ui.cursor = curSizeAll;
    app.redrawRequest = true;
  }
}

void sectionMenu(AppState& app, UiContext& ui) {
  DockSectionState& dock = app.dock;
  // The open flag is a request for one opening: it is cleared as it is taken, and after that
  // beginContextMenu decides whether the menu is drawn.
  if (dock.sectionMenu.open) {
    dock.sectionMenu.open = false;
    app.mainWindow.panelMenuPanel = dock.sectionMenu.panel;
    openContextMenu(ui, "section", ui.mouse);
  }
  if (!beginContextMenu(ui, "section", 220 * ui.scale, false)) return;
  const std::string key = dock.sectionMenu.key;
  const std::int64_t panel = findPanelOfSection(app, key);
  // The targets are collected before any item acts, so a move never happens while the dock stacks
  // are being walked.
  std::vector<std::int64_t> others;
  for (const auto& stacks : app.dockSides)
    for (const DockStack& stack : stacks)
      for (std::int64_t id : stack.panels)
        if (id != panel && id != kHelpPanelId) others.push_back(id);
  for (std::int64_t other : others)
    if (menuItem(ui, "Move to tab " + panelName(app, other))) {
      moveSection(app, key, other, 0);
      showPanel(app, other);
    }
  if (menuItem(ui, "Move to new tab")) {
    // The new tab goes to the side that holds the section's present panel, or to side 1 when that
    // panel is in no dock. A negative id means no tab was added, and the section stays where it
    // is.
    const DockPlace place = findDockPanel(app, panel);
    const std::int64_t added = addPanel(app, sectionTitle(key), place.found() ? place.side : 1);
    if (added >= 0) {
      moveSection(app, key, added, 0);
      showPanel(app, added);
    }
  }
  if (menuItem(ui, "Hide section")) hideSection(app, key);
  bool& open = sectionOpenRef(app, key, true);
  if (menuItem(ui, open ? "Collapse section" : "Expand section")) {
    open = !open;
    dock.layoutDirty = true;
  }
  // Everything in the panel is closed first and this section opened again afterwards; the other
  // order would leave it closed too.
  if (menuItem(ui, "Collapse others") && panel >= 0) {
    setPanelSectionsOpen(app, panel, false);
    sectionOpenRef(app, key, true) = true;
  }
  endMenu(ui);
}

void panelTabMenu(AppState& app, UiContext& ui) {
  if (!beginContextMenu(ui, "paneltab", 220 * ui.scale, false)) return;
  const std::int64_t panel = app.mainWindow.panelMenuPanel;
  // A true result means the help panel has supplied its own items, so the ordinary ones are left
  // out, but the menu still has to be ended.
  if (helpPanelMenu(app, panel)) {
    endMenu(ui);
    return;
  }
  const DockPlace place = findDockPanel(app, panel);
  if (menuItem(ui, "New tab")) {
    const std::int64_t added = addPanel(app, "Tab", place.found() ? place.side : 0);
    if (added >= 0) showPanel(app, added);
  }
  // The first other panel in dock order, help excepted, is handed to removePanel as the fallback.
  // With none left the result is -1 and the condition for Remove tab is false, so the last
  // ordinary tab stays.
  const std::int64_t fallback = [&] {
    for (const auto& stacks : app.dockSides)
      for (const DockStack& stack : stacks)
        for (std::int64_t id : stack.panels)
          if (id != panel && id != kHelpPanelId) return id;
    return std::int64_t{-1};
  }();
  if (menuItem(ui, "Rename tab...", {}, app.dock.panelNames.count(panel) > 0))
    app.dock.panelRename = {true, panel, panelName(app, panel), true};
  if (menuItem(ui, "Remove tab", {}, panel != kHelpPanelId && fallback >= 0))
    removePanel(app, panel, fallback);
  // This is a list of its own, so restoring a section inside the loop does not disturb the walk.
  const std::vector<std::string> hidden = hiddenSectionList(app);
  if (!hidden.empty()) {
    menuSeparator(ui);
    for (const std::string& key : hidden)
      if (menuItem(ui, "Show " + std::string(sectionTitle(key))) && panel != kHelpPanelId)
        restoreSection(app, key, panel);
  }
  menuSeparator(ui);
  if (menuItem(ui, "Reset layout")) resetDockLayout(app);
  endMenu(ui);
}

}  // namespace

// When dock.revealSection is in this panel, the result carries the y position at which that
// section starts; otherwise it keeps its default values.
SectionReveal drawPanelSections(AppState& app, std::int64_t panel) {
  SectionReveal reveal;
  if (!app.ui) return reveal;
  UiContext& ui = *app.ui;
  DockSectionState& dock = app.dock;
  dock.currentPanelId = panel;
  const auto found = dock.panelSections.find(panel);
  if (found == dock.panelSections.end() || found->second.empty()) {
    paragraph(ui, kEmptyTabHint, true, 0, {});
    return reveal;
  }
  // By index, the list looked up each time: a header's menu or drag may change it.
  for (std::size_t i = 0; i < dock.panelSections[panel].size(); ++i) {
    // The key is copied because the page may change the list that holds the string while it is
    // still needed.
    const std::string key = dock.panelSections[panel][i];
    const double top = cursorY(ui);
    app.mainWindow.drawnSections.push_back(key);
    if (key == dock.revealSection) reveal = {true, top};
    if (const PageProc page = sectionPage(key)) {
      SoloSection solo(dock, key);
      page(app);
    }
  }
  return reveal;
}

void restorePanelScroll(AppState& app, std::string_view dockId, std::int64_t panel,
                        std::int64_t formKind) {
  if (!app.ui) return;
  UiContext& ui = *app.ui;
  MainWindowState& chrome = app.mainWindow;
  // Panel 2 with form kind 0 in the area "dock1_0" is kept under "dock1_0|2:0".
  const std::string content = std::to_string(panel) + ":" + std::to_string(formKind);
  ScrollState& scroll = *scrollState(ui, joinedWidgetId(ui, "scroll", dockId));
  const auto shown = chrome.dockAreaContent.find(dockId);
  // While the content stays the same, each call records the current offset. The switch itself
  // saves nothing, so the old content returns to the offset of the last call made while it was
  // shown.
  if (shown != chrome.dockAreaContent.end() && shown->second == content) {
    chrome.dockScrollOffsets[std::string(dockId) + "|" + content] = scroll.offset;
    return;
  }
  const auto kept = chrome.dockScrollOffsets.find(std::string(dockId) + "|" + content);
  scroll.offset = kept == chrome.dockScrollOffsets.end() ? 0 : kept->second;
  chrome.dockAreaContent.insert_or_assign(std::string(dockId), content);
}

void scrollDuringSectionDrag(AppState& app) {
  if (!app.ui || !app.dock.sectionDrag.moving) return;
  UiContext& ui = *app.ui;
  const double edge = 24 * ui.scale, step = 8 * ui.scale;
  for (const DockRegion& region : app.mainWindow.dockRegions) {
    const UiRect& c = region.content;
    if (!pointInside(c, ui.mouse)) continue;
    const std::string id =
        "dock" + std::to_string(region.side) + "_" + std::to_string(region.group);
    ScrollState& scroll = *scrollState(ui, joinedWidgetId(ui, "scroll", id));
    // Content 900 high in an area of 600 can scroll by 300 at most, so a step of 8 from 296 stops
    // at 300. Content that fits gives 0.
    const double overflow = std::max(0.0, scroll.contentHeight - c.h);
    if (ui.mouse.y < c.y + edge)
      scroll.offset = std::max(0.0, scroll.offset - step);
    else if (ui.mouse.y > c.y + c.h - edge)
      scroll.offset = std::min(overflow, scroll.offset + step);
    app.redrawRequest = true;
  }
}

// The name of a tab edited in a field over its tab: Enter or leaving the field names it,
// Escape leaves it as it was.
void renameField(AppState& app, UiContext& ui) {
  PanelRename& rename = app.dock.panelRename;
  if (!rename.active) return;
  const auto tab = app.dock.tabRects.find(rename.panel);
  // A tab that is no longer drawn has no place for the field, so the rename is dropped.
  if (tab == app.dock.tabRects.end()) {
    rename = {};
    return;
  }
  const double s = ui.scale;
  const UiRect& t = tab->second;
  const UiRect field{t.x, t.y + 2 * s, std::max(t.w, 140 * s), std::max(0.0, t.h - 4 * s)};
  const WidgetId id = widgetId(ui, "paneltabname");
  const int layer = beginOverlay(ui, field);
  if (rename.focusRequest) {
    setFocus(ui, id);
    rename.focusRequest = false;
  }
  const TextFieldResult result = textField(ui, id, rename.text, field, "Tab name", false, true);
  closeOverlay(ui, layer);
  // Focus that is still pending counts as having it; otherwise the frame that asks for the focus
  // could cancel the rename at once.
  if (result == tfEnter || result == tfChanged) {
    if (setPanelName(app, rename.panel, rename.text)) app.dock.layoutDirty = true;
    rename = {};
  } else if (result == tfEscape || (ui.focusId != id && ui.pendingFocus != id)) {
    rename = {};
  }
}

// The check for the UI context here covers the four steps, which use it without testing it again.
void drawWorkspaceMenus(AppState& app) {
  if (!app.ui) return;
  UiContext& ui = *app.ui;
  renameField(app, ui);
  sectionDragStep(app);
  sectionMenu(app, ui);
  panelTabMenu(app, ui);
}

void unhidePanel(AppState& app, std::string_view section) { showSection(app, section); }

}  // namespace torlen
