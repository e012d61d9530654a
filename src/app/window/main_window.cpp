#include <algorithm>
#include <cmath>
#include <string>

#include "app/loop/phase_timer.h"
#include "app/shell_clock.h"
#include "app/window/main_window.h"
#include "app/window/window_steps.h"
#include "clipart/panel/panel.h"
#include "commands/job/job.h"
#include "commands/tools/escape.h"
#include "dialogs/common/common.h"
#include "imaging/image.h"
#include "machinejobs/machinecontrol/machinecontrol.h"
#include "machinejobs/machineview/machineview.h"
#include "panels/machine/machine.h"
#include "state/app_state.h"
#include "ui/widgets/widgets.h"
#include "views/menus/menus.h"
#include "views/view2d/view2d.h"
#include "views/view3d/view3d.h"

namespace torlen {

namespace {

UiRect clampedRect(double x, double y, double w, double h) {
  return {x, y, std::max(0.0, w), std::max(0.0, h)};
}

// The 2D, 3D or Machine view in the view rectangle, and the picture of the 3D view when one was
// asked for.
void drawView(AppState& app) {
  MainWindowState& chrome = app.mainWindow;
  const UiRect& view = chrome.viewRect;
  if (app.view.activeView == 0) {
    app.view.view2D.rect = view;
    if (view2DNeverFitted(app.view.view2D)) zoomExtents2D(app);
    drawView2D(app);
    return;
  }
  if (app.view.activeView == 2) drawMachineViewOverlay(app, view);
  drawView3D(app, view);
  // The 3D view's first showing draws only its "Preparing" note: the picture, and the save that
  // waits for it, come with the next frame.
  if (!chrome.savePreviewRequested || app.view3D.preparingShown) return;
  chrome.savePreviewRequested = false;
  chrome.previewImage = captureView3D(app);
  if (!chrome.previewImage) {
    showStatus(app, "Nothing to save yet");
    return;
  }
  const std::string types[] = {".png"};
  chooseSaveFile(app, foSaveImage, types, "preview.png", "");
}

// The tabs over the view column: "2D View", "3D View", and "Machine" while a machine is
// connected or its view is shown.
void viewTabs(AppState& app, const UiRect& column, double height) {
  UiContext& ui = *app.ui;
  const bool machine = isConnected(app) || app.view.activeView == 2;
  static const std::string kTitles[] = {"2D View", "3D View", "Machine"};
  static const Icon kIcons[] = {icView2D, icView3D, icMachine};
  const std::size_t count = machine ? 3 : 2;
  beginArea(ui, UiRect{column.x, column.y, column.w, height});
  std::int64_t active =
      std::clamp<std::int64_t>(app.view.activeView, 0, static_cast<std::int64_t>(count) - 1);
  if (tabBar(ui, "views", active, std::span<const std::string>(kTitles, count), height,
             std::span<const Icon>(kIcons, count)))
    app.view.activeView = active;
  endArea(ui);
}

// Escape for the side panel's forms, when no floating window was open in the last frame.
void formEscape(AppState& app, bool windowOpenBefore) {
  UiContext& ui = *app.ui;
  if (windowOpenBefore) return;
  const bool noWindowNow = ui.windowStack.empty();
  if (app.dock.activeFeature == fkText) {
    const WidgetId textBox = widgetId(ui, "texttext");
    if (ui.focusId == textBox && keyPressed(ui, keyEscape, 0, false)) {
      ui.focusId = 0;
      handleEscapeKey(app);
    } else if (ui.focusId == 0 && noWindowNow) {
      handleEscapeKey(app);
    }
  } else if (app.dock.activeFeature != fkNone && ui.focusId == 0 && noWindowNow) {
    handleEscapeKey(app);
  }
}

// The splitters between the sides and the view; a move stores both open sides' widths.
void sideSplitters(AppState& app, const DockWidths& widths, double top, double height) {
  UiContext& ui = *app.ui;
  const double s = ui.scale, w = static_cast<double>(ui.windowWidth);
  if (widths.leftDrawnOpen) {
    const WidthRange range = dockSplitterRange(0, w, widths.right, s);
    double x = widths.left;
    if (verticalSplitter(ui, "left", x, top, top + height, range.low, range.high)) {
      app.dock.leftWidth = std::clamp(x, range.low, range.high);
      if (widths.rightDrawnOpen) app.dock.rightWidth = widths.right;
      app.dock.layoutDirty = true;
    }
  }
  if (widths.rightDrawnOpen) {
    const WidthRange range = dockSplitterRange(1, w, widths.left, s);
    double x = w - widths.right;
    if (verticalSplitter(ui, "right", x, top, top + height, w - range.high, w - range.low)) {
      app.dock.rightWidth = std::clamp(w - x, range.low, range.high);
      if (widths.leftDrawnOpen) app.dock.leftWidth = widths.left;
      app.dock.layoutDirty = true;
    }
  }
  Renderer2D& r = *ui.renderer;
  if (widths.left > 0) fillRect(r, UiRect{widths.left - 1, top, 1, height}, ui.theme.lineColor);
  if (widths.right > 0) fillRect(r, UiRect{w - widths.right, top, 1, height}, ui.theme.lineColor);
}

// The panel's tab is in a stack a side drew this frame.
bool tabDrawn(const AppState& app, std::int64_t panel) {
  for (const DockRegion& region : app.mainWindow.dockRegions) {
    if (region.side < 0 || region.side > 1) continue;
    const std::vector<DockStack>& stacks = app.dockSides[static_cast<std::size_t>(region.side)];
    if (region.group < 0 || region.group >= static_cast<std::int64_t>(stacks.size())) continue;
    const std::vector<std::int64_t>& panels = stacks[static_cast<std::size_t>(region.group)].panels;
    if (std::find(panels.begin(), panels.end(), panel) != panels.end()) return true;
  }
  return false;
}

// Drops the tab and section rectangles of the tables that no side drew this frame.
void pruneUndrawn(AppState& app) {
  const std::vector<std::string>& drawn = app.mainWindow.drawnSections;
  std::erase_if(app.dock.tabRects, [&](const auto& entry) { return !tabDrawn(app, entry.first); });
  std::erase_if(app.dock.sectionRects, [&](const auto& entry) {
    return std::find(drawn.begin(), drawn.end(), entry.first) == drawn.end();
  });
}

}  // namespace

double layoutMainWindow(AppState& app) {
  if (!app.ui || !app.doc) return 0;
  UiContext& ui = *app.ui;
  PhaseTimer& timer = app.phaseTiming.frame;
  MainWindowState& chrome = app.mainWindow;
  const double s = ui.scale;
  const double W = static_cast<double>(ui.windowWidth), H = static_cast<double>(ui.windowHeight);
  const bool windowOpenBefore = windowTakesEscape(ui);

  // 1. Side widths.
  DockWidthInput in;
  in.windowWidth = W;
  in.scale = s;
  in.leftPresent = !app.dockSides[0].empty();
  in.rightPresent = !app.dockSides[1].empty();
  in.leftOpen = app.settings.leftPanelOpen;
  in.rightOpen = app.settings.rightPanelOpen;
  in.leftStored = app.dock.leftWidth;
  in.rightStored = app.dock.rightWidth;
  in.lastOpenedSide = app.panelBookkeeping.activeSide;
  const DockWidths widths = dockSideWidths(in);
  app.dock.leftWidth = widths.leftStored;
  app.dock.rightWidth = widths.rightStored;

  // 2. Geometry.
  const double menu = std::round(ui.theme.menuBarHeight * s);
  const double tools = std::round(ui.theme.toolbarHeight * s);
  const double status = std::round(24 * s);
  const double tabs = std::round(ui.theme.tabBarHeight * s);
  const double top = menu + tools;
  const double h = std::max(0.0, H - top - status);
  const UiRect left = clampedRect(0, top, widths.left, h);
  const UiRect right = clampedRect(W - widths.right, top, widths.right, h);
  const UiRect column = clampedRect(widths.left, top, W - widths.left - widths.right, h);
  Renderer2D& r = *ui.renderer;
  fillRect(r, left, ui.theme.panelFill);
  fillRect(r, right, ui.theme.panelFill);

  // 3. View tabs.
  viewTabs(app, column, std::min(tabs, column.h));
  chrome.viewRect = clampedRect(column.x, column.y + tabs, column.w, column.h - tabs);
  endPhase(timer, "view tabs");

  // 4. The view, timed.
  FrameParts& parts = app.frameValues.partsNow;
  const double simBefore = parts.sim;
  const double viewStart = shellNow();
  drawView(app);
  const double viewMs = (shellNow() - viewStart) * 1000;
  // The simulation's steps taken while drawing the view are a part of their own.
  (app.view.activeView == 0 ? parts.view2d : parts.view3d) +=
      std::max(0.0, viewMs - (parts.sim - simBefore));

  // 5. Menus and overlay of the views.
  restartPhaseClock(timer);
  drawViewContextMenus(app);
  if (app.view.show3dDebug) drawDebugOverlay(app, chrome.viewRect);
  endPhase(timer, "debug overlay");

  // 6. The sides.
  // The tables are refilled in place and then cleared of what was not drawn, so that a steady
  // frame makes no new entries.
  chrome.dockRegionsUsed = 0;
  chrome.drawnSections.clear();
  const double button = 20 * s;
  drawDockSide(app, 0, left, widths.leftDrawnOpen, in.leftPresent, tabs, button);
  endPhase(timer, "left panel");
  drawDockSide(app, 1, right, widths.rightDrawnOpen, in.rightPresent, tabs, button);
  chrome.dockRegions.resize(chrome.dockRegionsUsed);
  pruneUndrawn(app);
  endPhase(timer, "right panel");

  // 7. to 9.
  syncTextTool(app);
  formEscape(app, windowOpenBefore);
  drawWorkspaceMenus(app);
  scrollDuringSectionDrag(app);
  updateTabDrag(app, chrome.viewRect);
  dragClip(app, chrome.viewRect);

  // 10. The layout is written once the button is up, so a drag is written at its end.
  if (app.dock.layoutDirty && !ui.buttonsHeld[kLeftButton]) {
    app.dock.layoutDirty = false;
    saveDockLayout(app);
  }

  // 11. Splitters and borders.
  sideSplitters(app, widths, top, h);
  endPhase(timer, "dock, splitters");

  // 12. to 14.
  drawMenuBar(app, UiRect{0, 0, W, menu});
  endPhase(timer, "menus");
  drawToolbar(app, UiRect{0, menu, W, tools});
  endPhase(timer, "toolbar");
  drawStatusBar(app, clampedRect(0, H - status, W, status));
  endPhase(timer, "status bar");
  return viewMs;
}

}  // namespace torlen
