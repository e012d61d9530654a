/*
 * Lays out, draws and edits the toolbar, whose contents are a list of command ids with "|" for a
 * separator. Each frame drawToolbar rebuilds the list from the settings, fits it to the width,
 * draws what fits and then handles dragging, the overflow menu, the side and sheet choosers and
 * the right-click menu. Two kinds of index are in play: positions in the list, and positions among
 * the items drawn, with listIndexOfItem leading from the second to the first. Changes go through
 * setToolbarLayout into the settings and appear when the list is next rebuilt.
 */
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/window/main_window.h"
#include "app/window/window_steps.h"
#include "commands/edit/edit.h"
#include "document/document.h"
#include "document/sheets.h"
#include "state/app_state.h"
#include "ui/widgets/widgets.h"

namespace torlen {

namespace {

// The fate of each list entry: a separator without room is dropped, a button without room goes to
// the overflow menu.
enum ToolbarFitKind : std::uint8_t { tfDropped = 0, tfDrawn = 1, tfOverflow = 2 };

bool overPoint(const UiRect& r, Vec2 p) {
  return p.x >= r.x && p.x < r.x + r.w && p.y >= r.y && p.y < r.y + r.h;
}

// The index counts drawn items, not list entries, and is -1 where no item lies under the point.
std::int64_t toolbarItemAt(const AppState& app, Vec2 p) {
  const std::vector<ToolbarItem>& items = app.mainWindow.toolbarItems;
  for (std::size_t i = 0; i < items.size(); ++i)
    if (overPoint(items[i].rect, p)) return static_cast<std::int64_t>(i);
  return -1;
}

// The position in the toolbar list of drawn item i (past the last: right after it), skipping
// the separators that were dropped for lack of room.
std::int64_t listIndexOfItem(const std::vector<std::uint8_t>& fit, std::int64_t item) {
  // With kinds drawn, dropped, drawn, drawn, item 1 is list entry 2, and item 3 is past the last
  // and gives 4. An index of -1 matches nothing and also gives the place after the last drawn
  // entry, so callers must treat it apart. With nothing drawn the result is 0.
  std::int64_t drawn = 0, last = -1;
  for (std::size_t i = 0; i < fit.size(); ++i) {
    if (fit[i] != tfDrawn) continue;
    if (drawn == item) return static_cast<std::int64_t>(i);
    last = static_cast<std::int64_t>(i);
    ++drawn;
  }
  return last + 1;
}

// Takes the lists by reference and lets setToolbarLayout copy them, so the menu can go on using
// its own.
void storeToolbar(AppState& app, const std::vector<std::string>& list,
                  const std::vector<std::string>& hidden) {
  setToolbarLayout(app, list, hidden);
}

// Runs each frame and does its work while the menu is open. It edits copies of the shown and
// hidden lists and stores both after a change, so the two stay in step.
void toolbarMenu(AppState& app, const std::vector<std::string>& shown) {
  UiContext& ui = *app.ui;
  const double s = ui.scale;
  if (!beginContextMenu(ui, "toolbar", 230 * s, false)) return;
  std::vector<std::string> list = shown;
  std::vector<std::string> hidden = app.settings.toolbarHidden;
  MainWindowState& chrome = app.mainWindow;
  const bool changed = !app.settings.toolbar.empty() || !app.settings.toolbarHidden.empty();
  if (menuItem(ui, "Reset Toolbar", {}, changed, false, icReset, true)) storeToolbar(app, {}, {});
  // Noted when the menu opened, so the entry stays the one clicked on while the pointer moves over
  // the menu. The range test covers -1 and a list that has since become shorter.
  const std::int64_t at = chrome.toolbarMenuIndex;
  const bool onItem = at >= 0 && at < static_cast<std::int64_t>(list.size());
  if (onItem && list[static_cast<std::size_t>(at)] == "|") {
    if (menuItem(ui, "Remove Separator", {}, true, false, icNone, true)) {
      hideToolbarItem(list, hidden, at);
      storeToolbar(app, list, hidden);
    }
  } else {
    if (menuItem(ui, "Hide Button", {}, onItem, false, icEyeOff, true)) {
      hideToolbarItem(list, hidden, at);
      storeToolbar(app, list, hidden);
    }
    if (menuItem(ui, "Insert Separator", {}, true, false, icNone, true)) {
      insertToolbarSeparator(list, chrome.toolbarInsertIndex);
      storeToolbar(app, list, hidden);
    }
  }
  menuSeparator(ui);
  for (const ToolbarCommandName& command : toolbarRegistry()) {
    // Each registered command is ticked while it is in the list, and choosing it switches between
    // shown and hidden.
    const auto place = std::find(list.begin(), list.end(), command.id);
    const bool shown = place != list.end();
    if (!menuItem(ui, command.label, {}, true, shown, toolbarIcon(command.id), true)) continue;
    if (shown)
      hideToolbarItem(list, hidden, place - list.begin());
    else
      showToolbarItem(list, hidden, command.id);
    storeToolbar(app, list, hidden);
  }
  endMenu(ui);
}

}  // namespace

// For callers that want the result as a value; the drawing uses fitToolbarInto to fill a buffer it
// keeps.
ToolbarFit fitToolbar(std::span<const std::string> list, double x, double limit, double button,
                      double separator, double gap) {
  ToolbarFit fit;
  fit.more = fitToolbarInto(list, x, limit, button, separator, gap, fit.kind);
  return fit;
}

// Returns whether a button overflowed. With buttons 30 wide, gaps of 4 and a limit of 100 from x
// 0, three buttons need 102, within 104, and all fit. Four need 136, so the limit falls to 66 to
// make room for the "More buttons" button and two are drawn.
bool fitToolbarInto(std::span<const std::string> list, double x, double limit, double button,
                    double separator, double gap, std::vector<std::uint8_t>& kind) {
  bool more = false;
  kind.assign(list.size(), tfDropped);
  double need = 0;
  for (const std::string& id : list) need += (id == "|" ? separator : button) + gap;
  // The sum counts a gap after the last entry, which needs no room, so the limit is raised by one
  // gap for the test.
  if (x + need > limit + gap) limit -= button + gap;
  bool overflowing = false;
  double cursor = x;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const bool rule = list[i] == "|";
    // After the first button without room, later buttons overflow too, which keeps their order in
    // the menu. Later separators stay dropped.
    if (overflowing) {
      if (!rule) kind[i] = tfOverflow;
      continue;
    }
    if (rule) {
      // A separator is drawn only if a button would still fit after it, so the bar does not end in
      // a rule just before the overflow.
      if (limit - cursor >= gap + separator + button) {
        kind[i] = tfDrawn;
        cursor += separator + gap;
      }
    } else if (limit - cursor >= button) {
      kind[i] = tfDrawn;
      cursor += button + gap;
    } else {
      kind[i] = tfOverflow;
      overflowing = true;
      more = true;
    }
  }
  return more;
}

// The x for the insertion mark before drawn item i: midway between its neighbours, or half a gap
// outside the first or last item. An empty bar gives a spot near its left end.
double toolbarInsertX(const AppState& app, std::int64_t i) {
  const std::vector<ToolbarItem>& items = app.mainWindow.toolbarItems;
  const double s = app.ui ? app.ui->scale : 1.0;
  const double gap = app.ui ? gapPx(*app.ui) : 6;
  const auto n = static_cast<std::int64_t>(items.size());
  if (n == 0) return 6 * s;
  if (i <= 0) return items.front().rect.x - gap / 2;
  if (i >= n) return items.back().rect.x + items.back().rect.w + gap / 2;
  const UiRect& a = items[static_cast<std::size_t>(i - 1)].rect;
  const UiRect& b = items[static_cast<std::size_t>(i)].rect;
  return (a.x + a.w + b.x) / 2;
}

// Counts by the items' middles, so the drop place changes as the pointer crosses a middle. The
// result is a drawn index, and the item count means after the last.
std::int64_t toolbarDropIndex(const AppState& app, double x) {
  const std::vector<ToolbarItem>& items = app.mainWindow.toolbarItems;
  for (std::size_t i = 0; i < items.size(); ++i)
    if (items[i].rect.x + items[i].rect.w / 2 > x) return static_cast<std::int64_t>(i);
  return static_cast<std::int64_t>(items.size());
}

// The settings change first and are then saved. If saving fails the new layout stays in force and
// the reason goes to the status line.
void setToolbarLayout(AppState& app, std::vector<std::string> order,
                      std::vector<std::string> hidden) {
  app.settings.toolbar = std::move(order);
  app.settings.toolbarHidden = std::move(hidden);
  const std::string failure = saveSettings(app);
  if (!failure.empty()) showStatus(app, "Saving settings failed: " + failure);
}

namespace {

// The buttons and separators that fit, each noted with its cell; the rest go to the overflow.
void drawToolbarItems(AppState& app, const UiRect& area, const std::vector<std::string>& list,
                      const std::vector<std::uint8_t>& fit) {
  UiContext& ui = *app.ui;
  Renderer2D& r = *ui.renderer;
  MainWindowState& chrome = app.mainWindow;
  const double s = ui.scale, gap = gapPx(ui);
  const bool dragging = chrome.toolbarDragging;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const std::string& id = list[i];
    if (fit[i] == tfOverflow) chrome.toolbarOverflow.push_back(id);
    if (fit[i] != tfDrawn) continue;
    // toolbarItems holds the items drawn so far, so its size is this item's index. The test must
    // come before the push_back at the end of the loop. The drag index is from the previous frame,
    // as dragging is handled after drawing.
    const bool held = dragging && chrome.toolbarDragIndex ==
                                      static_cast<std::int64_t>(chrome.toolbarItems.size());
    UiRect cell;
    if (id == "|") {
      cell = nextRect(ui, area.h, s);
      fillRect(r, UiRect{cell.x, cell.y + 5 * s, 1, std::max(0.0, cell.h - 10 * s)},
               held ? ui.theme.accentColor : ui.theme.borderColor);
      // Widened by half a gap on each side after the rule is drawn, so that the thin separator is
      // easier to grab.
      cell.x -= gap / 2;
      cell.w += gap;
    } else {
      toolbarCommand(app, id, "");
      cell = ui.lastRect;
      if (held) strokeRoundRect(r, cell, cornerRadius(ui), 1, ui.theme.accentColor);
    }
    chrome.toolbarItems.push_back({id, cell});
  }
}

// A press on an item that moves far enough drags it: dropped on the bar it moves there,
// dropped below it hides the item.
void dragToolbarItem(AppState& app, const UiRect& rect, const std::vector<std::string>& list,
                     const std::vector<std::uint8_t>& fit) {
  UiContext& ui = *app.ui;
  MainWindowState& chrome = app.mainWindow;
  const double s = ui.scale;
  // Named once, since the id set when the drag starts must be the one tested at the drop.
  const WidgetId dragId = widgetId(ui, "toolbardrag");
  const auto drawnCount = static_cast<std::int64_t>(chrome.toolbarItems.size());
  // The bar can lose items during a press, for instance when the window narrows, and an index past
  // the end would point at nothing.
  if (chrome.toolbarDragIndex >= drawnCount) chrome.toolbarDragIndex = -1;
  if (ui.buttonsPressed[kLeftButton] && hovering(ui, rect)) {
    chrome.toolbarDragging = false;
    chrome.toolbarDragIndex = toolbarItemAt(app, ui.mouse);
    chrome.toolbarPressPoint = ui.mouse;
  }
  // Held or just released: moves and the release can come in one frame.
  if (chrome.toolbarDragIndex >= 0 && !chrome.toolbarDragging &&
      (std::abs(ui.mouse.x - chrome.toolbarPressPoint.x) > 6 * s ||
       std::abs(ui.mouse.y - chrome.toolbarPressPoint.y) > 12 * s)) {
    chrome.toolbarDragging = true;
    // The drag takes over as the active widget. After the drop the active id is cleared only if it
    // is still this one.
    setActive(ui, dragId);
  }
  const double bottom = rect.y + rect.h;
  // The mark shows under the same height test that the drop uses: down to 30 below the bar the
  // item moves, further down it is hidden, so no mark appears there.
  if (chrome.toolbarDragging && ui.buttonsHeld[kLeftButton] && ui.mouse.y <= bottom + 30 * s) {
    const double x = toolbarInsertX(app, toolbarDropIndex(app, ui.mouse.x)) - s;
    fillRect(*ui.renderer, UiRect{x, rect.y + 3 * s, 2 * s, std::max(0.0, rect.h - 6 * s)},
             ui.theme.accentColor);
  }
  // Past this line the button is up and an item had been pressed. A press that did not become a
  // drag just has its state cleared.
  if (ui.buttonsHeld[kLeftButton] || chrome.toolbarDragIndex < 0) return;
  if (chrome.toolbarDragging) {
    std::vector<std::string> order = list;
    std::vector<std::string> hidden = app.settings.toolbarHidden;
    // Both places are turned into list positions, counted with the dragged item still in the list.
    const std::int64_t from = listIndexOfItem(fit, chrome.toolbarDragIndex);
    if (ui.mouse.y <= bottom + 30 * s)
      moveToolbarItem(order, from, listIndexOfItem(fit, toolbarDropIndex(app, ui.mouse.x)));
    else
      hideToolbarItem(order, hidden, from);
    setToolbarLayout(app, std::move(order), std::move(hidden));
    if (ui.activeId == dragId) ui.activeId = 0;
  }
  chrome.toolbarDragging = false;
  chrome.toolbarDragIndex = -1;
}

// "More buttons": a menu of the items that did not fit.
void toolbarMoreButton(AppState& app, double b) {
  UiContext& ui = *app.ui;
  MainWindowState& chrome = app.mainWindow;
  // Emptied first, so no old rect remains in a frame without overflow.
  chrome.moreButtonRect = {};
  if (chrome.toolbarOverflow.empty()) return;
  // Takes the next cell after the drawn items, in the room fitToolbarInto set aside by lowering
  // its limit.
  const UiRect cell = nextRect(ui, b, b);
  chrome.moreButtonRect = cell;
  const WidgetId moreId = widgetId(ui, "toolbarmore");
  const bool open = isPopupOpen(ui, moreId);
  if (moreMenusButton(ui, moreId, cell, open, "More buttons")) {
    if (open)
      closePopup(ui);
    else
      openPopup(ui, moreId, UiRect{cell.x, cell.y + cell.h, cell.w, 1});
  }
  if (beginPopupMenu(ui, moreId, 0, "toolbarmoreitems")) {
    for (const std::string& id : chrome.toolbarOverflow) toolbarCommand(app, id, toolbarLabel(id));
    endMenu(ui);
  }
}

// The top and bottom side buttons of a double-sided job, from x; returns the x past them.
double toolbarSideButtons(AppState& app, double x, const UiRect& area, double b) {
  UiContext& ui = *app.ui;
  const Document* doc = app.doc.get();
  const double gap = gapPx(ui);
  const UiRect top{x, area.y + (area.h - b) / 2, b, b};
  if (buttonAt(ui, widgetId(ui, "sidetop"), "", top, bkFlat, icViewTop, false,
               doc->activeSide == 0))
    setActiveSide(app, 0);
  tooltipLast(ui, "Edit the top side (F6 switches)");
  const UiRect bottomSide{x + b + gap, top.y, b, b};
  if (buttonAt(ui, widgetId(ui, "sidebottom"), "", bottomSide, bkFlat, icMirrorV, false,
               doc->activeSide == 1))
    setActiveSide(app, 1);
  tooltipLast(ui, "Edit the bottom side, shown flipped (F6 switches)");
  return x + 2 * (b + gap);
}

void toolbarSheetChooser(AppState& app, double x, const UiRect& area) {
  UiContext& ui = *app.ui;
  MainWindowState& chrome = app.mainWindow;
  const Document* doc = app.doc.get();
  const UiRect cell{x, area.y + (area.h - rowPx(ui)) / 2, 130 * ui.scale, rowPx(ui)};
  chrome.sheetChooserRect = cell;
  // Each row carries its sheet's index, so a filtered list still yields the right sheet. The
  // search is case-sensitive and an empty query lists them all.
  const RowSource rows = [&app](std::string_view query) {
    std::vector<ComboRow> out;
    const Document& d = *app.doc;
    for (std::int64_t i = 0; i < static_cast<std::int64_t>(d.sheetNames.size()); ++i) {
      std::string name = sheetName(d, i);
      if (!query.empty() && name.find(query) == std::string::npos) continue;
      out.push_back({std::move(name), kRowItem, i, i == d.activeSheet});
    }
    return out;
  };
  // Stays -1 until a row is chosen. Choosing the sheet already active does nothing.
  std::int64_t chosen = -1;
  std::string highlighted;
  if (searchComboAt(ui, widgetId(ui, "cmbtoolbarsheet"), sheetName(*doc, doc->activeSheet), rows,
                    chrome.sheetSearch, cell, chosen, highlighted, "Type to search sheets", false,
                    0, false, nullptr, false) &&
      chosen >= 0 && chosen != doc->activeSheet)
    setActiveSheet(app, chosen);
  tooltipLast(ui, "Sheet being edited");
}

// Where the right end holds the side and sheet choosers: the room kept for them.
struct ToolbarChoosers {
  bool sides;
  bool sheets;
  double reserve;
};

// The reserve comes off the limit given to the items, so it must follow the widths drawn below.
// For the sides, with buttons of 30 and gaps of 6 at scale 1, it is 6 + 30 + 6 + 30 + 10 = 82, the
// same as the lead of 10 plus two steps of 36.
ToolbarChoosers toolbarChoosers(const AppState& app, double b) {
  const UiContext& ui = *app.ui;
  const double s = ui.scale, gap = gapPx(ui);
  const Document* doc = app.doc.get();
  ToolbarChoosers c{doc && doc->job.doubleSided,
                    doc && static_cast<std::int64_t>(doc->sheetNames.size()) > 1, 0};
  if (c.sides) c.reserve += gap + b + gap + b + 10 * s;
  if (c.sheets) c.reserve += 10 * s + 130 * s + gap;
  return c;
}

void drawToolbarChoosers(AppState& app, const ToolbarChoosers& c, double limit, const UiRect& area,
                         double b) {
  const double s = app.ui->scale;
  // Cleared each frame, so the rect is empty while the document has no more than one sheet.
  app.mainWindow.sheetChooserRect = {};
  if (!c.sides && !c.sheets) return;
  double x = limit + 10 * s;
  if (c.sides) x = toolbarSideButtons(app, x, area, b);
  if (c.sheets) toolbarSheetChooser(app, x + 10 * s, area);
}

// The right-click menu, not over the choosers.
void openToolbarMenu(AppState& app, const UiRect& rect, const std::vector<std::uint8_t>& fit,
                     bool choosers, double choosersLeft, double choosersRight) {
  UiContext& ui = *app.ui;
  MainWindowState& chrome = app.mainWindow;
  if (!ui.buttonsPressed[kRightButton] || !hovering(ui, rect)) return;
  if (choosers && ui.mouse.x >= choosersLeft && ui.mouse.x < choosersRight) return;
  chrome.toolbarMenuIndex = listIndexOfItem(fit, toolbarItemAt(app, ui.mouse));
  // listIndexOfItem turns -1 into the place after the last item, so a click beside the items has
  // to be put back to -1 or "Hide Button" would act on a wrong entry.
  if (toolbarItemAt(app, ui.mouse) < 0) chrome.toolbarMenuIndex = -1;
  // Kept apart from the clicked entry: this is where "Insert Separator" puts its rule, at the item
  // boundary nearest the click.
  chrome.toolbarInsertIndex = listIndexOfItem(fit, toolbarDropIndex(app, ui.mouse.x));
  openContextMenu(ui, "toolbar", ui.mouse);
}

}  // namespace

void drawToolbar(AppState& app, const UiRect& rect) {
  if (!app.ui) return;
  UiContext& ui = *app.ui;
  Renderer2D& r = *ui.renderer;
  MainWindowState& chrome = app.mainWindow;
  const double s = ui.scale, gap = gapPx(ui), b = rowPx(ui) + 4 * s;
  ui.labelContext.clear();
  fillRect(r, rect, ui.theme.panelFill);
  fillRect(r, UiRect{rect.x, rect.y + rect.h - 1, rect.w, 1}, ui.theme.lineColor);

  std::vector<std::string>& list = chrome.toolbarList;
  effectiveToolbarInto(app.settings.toolbar, app.settings.toolbarHidden, list);
  // The padding of 6 at the sides and 3 above and below is held at zero size or more for a very
  // small bar.
  const UiRect area{rect.x + 6 * s, rect.y + 3 * s, std::max(0.0, rect.w - 12 * s),
                    std::max(0.0, rect.h - 6 * s)};
  beginArea(ui, area);
  row(ui, area.h, {});
  // Both lists are filled anew by drawToolbarItems, so they must be empty before it runs. Dragging
  // and the overflow menu read them afterwards.
  chrome.toolbarItems.clear();
  chrome.toolbarOverflow.clear();

  const ToolbarChoosers choosers = toolbarChoosers(app, b);
  const double limit = rect.x + rect.w - 6 * s - choosers.reserve;
  std::vector<std::uint8_t>& fit = chrome.toolbarFitKinds;
  // The separator width s given here must match the width drawToolbarItems takes for its cell, or
  // the fit and the drawing would drift apart.
  fitToolbarInto(list, area.x, limit, b, s, gap, fit);
  drawToolbarItems(app, area, list, fit);
  dragToolbarItem(app, rect, list, fit);
  toolbarMoreButton(app, b);
  // Read before the row and area end, while the current area is still this one.
  const double choosersFrom = currentArea(ui).rowX;
  drawToolbarChoosers(app, choosers, limit, area, b);
  const double choosersTo = std::max(choosersFrom, limit + choosers.reserve);
  endRow(ui);
  endArea(ui);
  // The stretch from limit to choosersTo is kept out of the right-click menu when choosers are
  // shown. Opening comes before toolbarMenu, so the menu can appear in the same frame as the
  // click.
  openToolbarMenu(app, rect, fit, choosers.sides || choosers.sheets, limit, choosersTo);
  toolbarMenu(app, list);
}

}  // namespace torlen
