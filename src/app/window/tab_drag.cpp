/*
 * Follows a panel's tab from press to drop and shows where it would land. updateTabDrag reads the
 * press kept in app.dock.panelDrag, turns it into a drag once the pointer has moved far enough,
 * and on release moves the panel. The same dockDropTarget call serves the indicator and the drop,
 * so what is highlighted is what happens. It relies on the dock regions stored in the main
 * window's state, so those must match what is on screen.
 */
#include <algorithm>
#include <cmath>
#include <string>

#include "app/window/main_window.h"
#include "app/window/window_steps.h"
#include "state/app_state.h"
#include "ui/widgets/widgets.h"

namespace torlen {

namespace {

// The right and bottom edges are outside, so a point on the border of two touching rects belongs
// to one of them.
bool insideRect(const UiRect& r, Vec2 p) {
  return p.x >= r.x && p.x < r.x + r.w && p.y >= r.y && p.y < r.y + r.h;
}

// An empty or closed side takes drops at the view's edge. An open side with stacks is aimed at
// through its regions instead.
bool sideTakesNewStack(const AppState& app, std::int64_t side) {
  const bool open = side == 0 ? app.settings.leftPanelOpen : app.settings.rightPanelOpen;
  return app.dockSides[static_cast<std::size_t>(side)].empty() || !open;
}

const DockRegion* regionOf(const AppState& app, std::int64_t side, std::int64_t group) {
  for (const DockRegion& region : app.mainWindow.dockRegions)
    if (region.side == side && region.group == group) return &region;
  return nullptr;
}

}  // namespace

// Regions are tried before the view's edges. Over a tab bar the index is the number of tabs whose
// middle lies left of the point: with tabs at 0 to 100 and 100 to 200, a point at 120 gives 1.
DropTarget dropTargetAt(std::span<const DockRegion> regions, Vec2 point, const UiRect& viewRect,
                        double scale, const DockEdges& edges) {
  DropTarget target;
  for (const DockRegion& region : regions) {
    if (insideRect(region.tabBar, point)) {
      std::int64_t index = 0;
      for (const UiRect& tab : region.tabs)
        if (tab.x + tab.w / 2 < point.x) ++index;
      return {true, region.side, region.group, index, false};
    }
    if (insideRect(region.content, point)) {
      const double f = (point.y - region.content.y) / std::max(region.content.h, 1e-9);
      // The top 30% of a stack's content means a new stack before it and the bottom 30% one after
      // it. The middle adds the panel as that stack's last tab.
      if (f < 0.3) return {true, region.side, region.group, 0, true};
      if (f > 0.7) return {true, region.side, region.group + 1, 0, true};
      return {true, region.side, region.group, static_cast<std::int64_t>(region.tabs.size()),
              false};
    }
  }
  const double edge = 80 * scale;
  // The new stack goes after the side's present ones, since its index is their count.
  if (point.x < viewRect.x + edge && edges.leftTakes) return {true, 0, edges.leftStacks, 0, true};
  if (point.x > viewRect.x + viewRect.w - edge && edges.rightTakes)
    return {true, 1, edges.rightStacks, 0, true};
  return target;
}

DropTarget dockDropTarget(const AppState& app, Vec2 point, const UiRect& viewRect) {
  const DockEdges edges{sideTakesNewStack(app, 0), sideTakesNewStack(app, 1),
                        static_cast<std::int64_t>(app.dockSides[0].size()),
                        static_cast<std::int64_t>(app.dockSides[1].size())};
  return dropTargetAt(app.mainWindow.dockRegions, point, viewRect, app.ui ? app.ui->scale : 1.0,
                      edges);
}

void drawDockDropIndicator(AppState& app, const DropTarget& target, const UiRect& viewRect) {
  if (!app.ui) return;
  UiContext& ui = *app.ui;
  Renderer2D& r = *ui.renderer;
  const double s = ui.scale;
  // Draws three layers up, over the panels, and the old layer must be set again at the end.
  const int layer = currentLayer(r);
  setLayer(r, layer + 3);
  const Color accent = ui.theme.accentColor;
  const double radius = cornerRadius(ui);
  if (target.valid && target.newStack) {
    const bool hasStacks = !app.dockSides[static_cast<std::size_t>(target.side)].empty();
    const DockRegion* first = regionOf(app, target.side, 0);
    // Stack 0 asks for group -1, which matches no region in a normal layout and so gives null.
    const DockRegion* before = regionOf(app, target.side, target.stack - 1);
    if (hasStacks && target.stack == 0 && first) {
      const UiRect& bar = first->tabBar;
      fillRoundRect(r, UiRect{bar.x, bar.y, bar.w, bar.h + first->content.h * 0.3}, radius,
                    withAlpha(accent, 0.14));
    } else if (hasStacks && before) {
      // A new stack between two others is marked on the lower 30% of the one before it, even when
      // the pointer is in the upper part of the one after.
      const UiRect& c = before->content;
      fillRoundRect(r, UiRect{c.x, c.y + c.h * 0.7, c.w, c.h * 0.3}, radius,
                    withAlpha(accent, 0.14));
    } else {
      const double x = target.side == 0 ? viewRect.x - 22 * s : viewRect.x + viewRect.w - 58 * s;
      fillRoundRect(r, UiRect{x, viewRect.y, 80 * s, viewRect.h}, radius, withAlpha(accent, 0.14));
    }
  } else if (target.valid) {
    if (const DockRegion* region = regionOf(app, target.side, target.stack)) {
      const auto count = static_cast<std::int64_t>(region->tabs.size());
      if (target.position >= count)
        fillRoundRect(r, region->content, radius, withAlpha(accent, 0.1));
      double x = region->tabBar.x + 4 * s;
      if (count > 0) {
        if (target.position <= 0) {
          x = region->tabs[0].x;
        } else {
          // The line stands at the right edge of the tab before the drop: position 2 of 3 tabs
          // uses tabs[1]. The min keeps a position past the end on the last tab.
          const UiRect& tab =
              region->tabs[static_cast<std::size_t>(std::min(target.position, count) - 1)];
          x = tab.x + tab.w;
        }
      }
      const UiRect& bar = region->tabBar;
      fillRect(r, UiRect{x - 1.5, bar.y + 3 * s, 3, std::max(0.0, bar.h - 6 * s)}, accent);
    }
  }
  // The dragged panel's title by the pointer.
  const std::string title = panelName(app, app.dock.panelDrag.panel);
  const double w = textWidth(ui, title, 0, false) + 24 * s, h = 26 * s;
  double x = ui.mouse.x + 14 * s, y = ui.mouse.y + 10 * s;
  // Near the window's right or bottom edge the title flips to the pointer's other side.
  if (x + w > static_cast<double>(ui.windowWidth)) x = ui.mouse.x - 14 * s - w;
  if (y + h > static_cast<double>(ui.windowHeight)) y = ui.mouse.y - 10 * s - h;
  const UiRect box{x, y, w, h};
  drawShadow(r, box, radius, 8 * s, withAlpha(ui.theme.shadowColor, 0.2));
  fillRoundRect(r, box, radius, ui.theme.panelFill);
  strokeRoundRect(r, box, radius, 1, accent);
  drawUiText(ui, title, UiRect{x + 12 * s, y, w - 12 * s, h}, ui.theme.textColor, 0, 0, false);
  setLayer(r, layer);
}

void updateTabDrag(AppState& app, const UiRect& viewRect) {
  PanelDrag& drag = app.dock.panelDrag;
  if (!drag.pressed || !app.ui) return;
  UiContext& ui = *app.ui;
  // Before the release: moves and the release can come in one frame.
  if (!drag.moving && std::hypot(ui.mouse.x - drag.startX, ui.mouse.y - drag.startY) > 8)
    drag.moving = true;
  if (!ui.buttonsHeld[kLeftButton]) {
    if (drag.moving) {
      // The target is worked out again from the pointer at release, not taken from the last
      // indicator drawn.
      movePanel(app, drag.panel, dockDropTarget(app, ui.mouse, viewRect));
      showPanel(app, drag.panel);
    }
    drag.pressed = drag.moving = false;
    app.redrawRequest = true;
    return;
  }
  if (drag.moving) {
    ui.cursor = curSizeAll;
    drawDockDropIndicator(app, dockDropTarget(app, ui.mouse, viewRect), viewRect);
    app.redrawRequest = true;
  }
}

// True from the press on, before the pointer has moved far enough to drag.
bool dockDragActive(const AppState& app) { return app.dock.panelDrag.pressed; }

// Clears the press as well, so the next updateTabDrag returns at once and a later release moves
// nothing.
void cancelDockDrag(AppState& app) { app.dock.panelDrag = {}; }

}  // namespace torlen
