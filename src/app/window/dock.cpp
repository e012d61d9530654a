#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/window/main_window.h"
#include "app/window/window_steps.h"
#include "help/viewer/viewer.h"
#include "panels/panels.h"
#include "state/app_state.h"
#include "state/names.h"
#include "ui/widgets/widget_ids.h"
#include "ui/widgets/widgets.h"

namespace torlen {

namespace {

constexpr double kStripWidth = 22, kMinPanel = 120, kMinView = 160, kMaxPanel = 520;
constexpr double kLeftDefault = 240, kRightDefault = 260;
constexpr double kMinWeight = 0.05, kStackGap = 6;

// A stored width that is not a finite number above 0 takes the default; then the side's range.
double storedDockWidth(double stored, double fallback, double scale) {
  const double w = std::isfinite(stored) && stored > 0 ? stored : fallback * scale;
  return std::clamp(w, fallback * scale, kMaxPanel * scale);
}

double stackWeight(double weight) {
  if (!std::isfinite(weight)) return 1.0;
  return std::max(weight, kMinWeight);
}

// A side alone: its width cut to the window less the view (and the other side's strip), never
// below the smallest panel.
double lonelyWidth(double stored, double windowWidth, double scale, bool otherPresent) {
  const double cut = windowWidth - kMinView * scale - (otherPresent ? kStripWidth * scale : 0);
  return std::max(kMinPanel * scale, std::min(stored, cut));
}

std::string dockAreaId(std::int64_t side, std::int64_t group) {
  return "dock" + std::to_string(side) + "_" + std::to_string(group);
}

}  // namespace

DockWidths dockSideWidths(const DockWidthInput& in) {
  const double s = in.scale, w = in.windowWidth;
  DockWidths out;
  out.leftStored = storedDockWidth(in.leftStored, kLeftDefault, s);
  out.rightStored = storedDockWidth(in.rightStored, kRightDefault, s);
  const bool leftOpen = in.leftPresent && in.leftOpen;
  const bool rightOpen = in.rightPresent && in.rightOpen;
  const double strip = kStripWidth * s;
  out.left = in.leftPresent ? strip : 0;
  out.right = in.rightPresent ? strip : 0;
  if (leftOpen && rightOpen) {
    double l = out.leftStored, r = out.rightStored;
    const double excess = l + r + kMinView * s - w;
    if (excess > 0) {
      const double roomL = l - std::min(l, kLeftDefault * s);
      const double roomR = r - std::min(r, kRightDefault * s);
      const double room = roomL + roomR;
      if (room >= excess) {
        const double f = excess / std::max(room, 1e-6);
        l -= roomL * f;
        r -= roomR * f;
      } else if (in.lastOpenedSide == 0) {
        out.left = lonelyWidth(l, w, s, true);
        out.leftDrawnOpen = true;
        return out;
      } else {
        out.right = lonelyWidth(r, w, s, true);
        out.rightDrawnOpen = true;
        return out;
      }
    }
    out.left = l;
    out.right = r;
    out.leftDrawnOpen = out.rightDrawnOpen = true;
  } else if (leftOpen) {
    out.left = lonelyWidth(out.leftStored, w, s, in.rightPresent);
    out.leftDrawnOpen = true;
  } else if (rightOpen) {
    out.right = lonelyWidth(out.rightStored, w, s, in.leftPresent);
    out.rightDrawnOpen = true;
  }
  return out;
}

WidthRange dockSplitterRange(std::int64_t side, double windowWidth, double otherWidth,
                             double scale) {
  const double room = windowWidth - otherWidth - kMinView * scale;
  // A NaN room would pass through the clamp; it gives the smallest panel instead.
  const double high = std::isfinite(room) ? std::clamp(room, kMinPanel * scale, kMaxPanel * scale)
                                          : kMinPanel * scale;
  const double low = std::min((side == 0 ? kLeftDefault : kRightDefault) * scale, high);
  return {low, high};
}

std::vector<double> dockStackHeights(std::span<const double> weights, double height, double scale) {
  std::vector<double> heights;
  dockStackHeightsInto(weights, height, scale, heights);
  return heights;
}

void dockStackHeightsInto(std::span<const double> weights, double height, double scale,
                          std::vector<double>& heights) {
  heights.assign(weights.size(), 0.0);
  if (weights.empty()) return;
  double sum = 0;
  for (double w : weights) sum += stackWeight(w);
  const double gaps = static_cast<double>(weights.size() - 1) * kStackGap * scale;
  const double t = std::max(0.0, height - gaps);
  double used = 0;
  for (std::size_t i = 0; i + 1 < weights.size(); ++i) {
    heights[i] = std::min(stackWeight(weights[i]) / sum * t, std::max(0.0, t - used));
    used += heights[i];
  }
  heights.back() = std::max(0.0, t - used);
}

void moveStackSplit(double& upper, double& lower, double dy, double t, double sum) {
  const double delta = dy / std::max(t, 1.0) * sum;
  if (!std::isfinite(delta)) return;
  upper = std::max(stackWeight(upper) + delta, kMinWeight);
  lower = std::max(stackWeight(lower) - delta, kMinWeight);
}

namespace {

// The column one side's stacks share: its side, left edge and width, the height the stacks
// divide, their weights' sum and the tab bar and button sizes.
struct DockColumn {
  std::int64_t side;
  double x, width;
  double t, sum;
  double tabHeight, buttonSize;
};

// A closed side shows only the button that opens it.
void collapsedDockSide(AppState& app, std::int64_t side, const UiRect& rect, double buttonSize) {
  UiContext& ui = *app.ui;
  const double s = ui.scale;
  const UiRect button{rect.x + (rect.w - buttonSize) / 2, rect.y + 4 * s, buttonSize, buttonSize};
  if (toolButtonAt(ui, widgetIdNum(ui, "expandSide", side),
                   side == 0 ? icChevronRight : icChevronLeft, button, "Show panel", false,
                   false)) {
    openSidePanel(app, side);
    app.dock.layoutDirty = true;
  }
}

// The stack's tabs: each noted for the layout, a right-click opens the tab menu, a press starts
// a panel drag. Returns the stack's region for this frame.
DockRegion& dockTabBar(AppState& app, std::int64_t side, std::size_t g, DockStack& stack,
                       const UiRect& bar) {
  UiContext& ui = *app.ui;
  MainWindowState& chrome = app.mainWindow;
  std::vector<std::string>& titles = chrome.tabTitles;
  std::vector<Icon>& icons = chrome.tabIcons;
  titles.resize(stack.panels.size());
  icons.clear();
  for (std::size_t i = 0; i < stack.panels.size(); ++i) {
    titles[i] = panelName(app, stack.panels[i]);
    icons.push_back(panelIcon(stack.panels[i]));
  }
  if (!stack.panels.empty())
    stack.active = std::clamp<std::int64_t>(stack.active, 0,
                                            static_cast<std::int64_t>(stack.panels.size()) - 1);
  std::int64_t pressed = -1;
  // Regions keep their storage from frame to frame.
  if (chrome.dockRegionsUsed >= chrome.dockRegions.size()) chrome.dockRegions.emplace_back();
  DockRegion& region = chrome.dockRegions[chrome.dockRegionsUsed++];
  region.tabs.clear();
  region.side = side;
  region.group = static_cast<std::int64_t>(g);
  region.tabBar = bar;
  if (tabBarAt(ui, dockAreaId(side, static_cast<std::int64_t>(g)), stack.active, titles, icons, bar,
               pressed, region.tabs))
    app.dock.layoutDirty = true;
  for (std::size_t i = 0; i < stack.panels.size() && i < region.tabs.size(); ++i) {
    const std::int64_t panel = stack.panels[i];
    app.dock.tabRects[panel] = region.tabs[i];
    if (rightClickedOn(ui, region.tabs[i])) {
      chrome.panelMenuPanel = panel;
      app.dock.sectionMenu.open = false;
      openContextMenu(ui, "paneltab", ui.mouse);
    }
    if (ui.buttonsHeld[kLeftButton] && hovering(ui, region.tabs[i]) &&
        !app.dock.panelDrag.pressed && !app.dock.sectionDrag.active &&
        pressed == static_cast<std::int64_t>(i))
      app.dock.panelDrag = {true, false, panel, ui.mouse.x, ui.mouse.y};
  }
  return region;
}

// The button beside the first stack's tabs that closes the side.
void collapseSideButton(AppState& app, const DockColumn& c, const UiRect& bar) {
  UiContext& ui = *app.ui;
  const std::int64_t side = c.side;
  const UiRect cb{side == 0 ? c.x + bar.w : c.x, bar.y + (bar.h - c.buttonSize) / 2, c.buttonSize,
                  c.buttonSize};
  if (toolButtonAt(ui, widgetIdNum(ui, "collapseSide", side),
                   side == 0 ? icChevronLeft : icChevronRight, cb, "Collapse panel", false,
                   false)) {
    (side == 0 ? app.settings.leftPanelOpen : app.settings.rightPanelOpen) = false;
    app.dock.layoutDirty = true;
    app.panelBookkeeping.activeSide = side == 0 ? 1 : 0;
  }
}

// A section asked to be revealed is scrolled into view once it has been drawn.
void revealDockSection(AppState& app, ScrollState& scroll, const SectionReveal& reveal,
                       const UiRect& content) {
  UiContext& ui = *app.ui;
  const std::string& wanted = app.dock.revealSection;
  if (wanted.empty() || !reveal.drawn) return;
  if (reveal.y < content.y || reveal.y > content.y + content.h - 2 * boxPx(ui)) {
    const double overflow = std::max(0.0, scroll.contentHeight - content.h);
    scroll.offset = std::clamp(reveal.y + scroll.offset - content.y - 4 * ui.scale, 0.0, overflow);
  }
  app.dock.revealSection.clear();
  app.redrawRequest = true;
}

// A panel's sections, or the active tool's form in the panel that hosts it, in a scroll area.
void drawDockPanelSections(AppState& app, const std::string& dockId, std::int64_t panel,
                           const UiRect& content) {
  UiContext& ui = *app.ui;
  MainWindowState& chrome = app.mainWindow;
  const double s = ui.scale;
  // The panel that hosts the active tool shows its form in place of its sections.
  const bool hostsForm = app.dock.activeFeature != fkNone && panel == app.dock.lastShownPanel;
  restorePanelScroll(app, dockId, panel, hostsForm ? app.dock.activeFeature : 0);
  const WidgetId scrollId = joinedWidgetId(ui, "scroll", dockId);
  ScrollState& scroll = *scrollState(ui, scrollId);
  if (chrome.resetScroll && chrome.resetScrollPanel == panel) {
    scroll.offset = 0;
    chrome.resetScroll = false;
  }
  const UiRect area{content.x + 8 * s, content.y, std::max(0.0, content.w - 16 * s), content.h};
  beginScroll(ui, dockId, area, transparentColor, false);
  SectionReveal reveal;
  app.dock.currentPanelId = panel;
  // A form's help scope ends with the form: the panels drawn after it keep their own.
  std::string scope = ui.labelContext;
  const bool formDrawn = hostsForm && drawToolForm(app);
  ui.labelContext = std::move(scope);
  if (!formDrawn) {
    const FeatureKey before = app.dock.activeFeature;
    reveal = drawPanelSections(app, panel);
    // A tool started from one of this panel's sections shows its form here.
    if (app.dock.activeFeature != fkNone && app.dock.activeFeature != before) showPanel(app, panel);
  }
  space(ui, 12 * s);
  endScroll(ui, dockId);
  revealDockSection(app, scroll, reveal, content);
}

// The stack's active panel, the help viewer or sections; a right-click on it opens the tab menu.
void drawDockPanel(AppState& app, const std::string& dockId, const DockStack& stack,
                   const UiRect& content) {
  if (stack.panels.empty()) return;
  UiContext& ui = *app.ui;
  const double s = ui.scale;
  const std::int64_t panel = stack.panels[static_cast<std::size_t>(stack.active)];
  if (panel == kHelpPanelId) {
    app.dock.currentPanelId = panel;
    drawHelp(app, UiRect{content.x + 6 * s, content.y, std::max(0.0, content.w - 12 * s),
                         std::max(0.0, content.h - 6 * s)});
  } else {
    drawDockPanelSections(app, dockId, panel, content);
  }
  if (rightClickedOn(ui, content) && !app.dock.sectionMenu.open) {
    app.mainWindow.panelMenuPanel = panel;
    openContextMenu(ui, "paneltab", ui.mouse);
  }
}

// The splitter below stack g, which moves weight between it and the next.
void dockStackSplitter(AppState& app, const DockColumn& c, std::vector<DockStack>& stacks,
                       std::size_t g, const UiRect& bar, double stackBottom) {
  UiContext& ui = *app.ui;
  const double s = ui.scale;
  double splitY = stackBottom + kStackGap * s / 2;
  const double upperLimit = bar.y + bar.h + 60 * s;
  const double nextShare = stackWeight(stacks[g + 1].weight) / c.sum * c.t;
  const double lowerLimit = splitY + nextShare - c.tabHeight - 60 * s;
  if (upperLimit >= lowerLimit) return;
  const double before = splitY;
  if (horizontalSplitter(ui, dockAreaId(c.side, static_cast<std::int64_t>(g)), splitY, c.x,
                         c.x + c.width, upperLimit, lowerLimit)) {
    moveStackSplit(stacks[g].weight, stacks[g + 1].weight, splitY - before, c.t, c.sum);
    app.dock.layoutDirty = true;
  }
}

// One stack from y, h high: its tab bar (the first beside the collapse button), its panel and
// the splitter below it.
void drawDockStack(AppState& app, const DockColumn& c, std::vector<DockStack>& stacks,
                   std::size_t g, double y, double h) {
  UiContext& ui = *app.ui;
  DockStack& stack = stacks[g];
  const std::string dockId = dockAreaId(c.side, static_cast<std::int64_t>(g));
  // Tab bar, narrower in the first stack by the collapse button.
  const double button = g == 0 ? c.buttonSize : 0;
  const double barW = std::max(0.0, c.width - button);
  const UiRect bar{c.side == 1 ? c.x + button : c.x, y, barW, std::min(c.tabHeight, h)};
  DockRegion& region = dockTabBar(app, c.side, g, stack, bar);
  if (g == 0) collapseSideButton(app, c, bar);
  const double top = bar.y + bar.h + gapPx(ui);
  const UiRect content{c.x, top, c.width, std::max(0.0, y + h - top)};
  region.content = content;
  app.mainWindow.dockContentHeight = content.h;
  drawDockPanel(app, dockId, stack, content);
  // The splitter below every stack but the last.
  if (g + 1 < stacks.size()) dockStackSplitter(app, c, stacks, g, bar, y + h);
}

}  // namespace

void drawDockSide(AppState& app, std::int64_t side, const UiRect& rect, bool open, bool present,
                  double tabHeight, double buttonSize) {
  if (!present || !app.ui || side < 0 || side > 1) return;
  UiContext& ui = *app.ui;
  const double s = ui.scale;
  std::vector<DockStack>& stacks = app.dockSides[static_cast<std::size_t>(side)];
  if (stacks.empty()) return;
  MainWindowState& chrome = app.mainWindow;
  if (!open) {
    collapsedDockSide(app, side, rect, buttonSize);
    return;
  }
  std::vector<double>& weights = chrome.stackWeights;
  weights.clear();
  double sum = 0;
  for (const DockStack& stack : stacks) {
    weights.push_back(stack.weight);
    sum += stackWeight(stack.weight);
  }
  std::vector<double>& heights = chrome.stackHeights;
  dockStackHeightsInto(weights, rect.h, s, heights);
  const DockColumn column{
      side,
      side == 1 ? rect.x + 1 : rect.x,
      std::max(0.0, rect.w - 1),
      std::max(0.0, rect.h - static_cast<double>(stacks.size() - 1) * kStackGap * s),
      sum,
      tabHeight,
      buttonSize};
  double y = rect.y;
  for (std::size_t g = 0; g < stacks.size(); ++g) {
    const double h = heights[g];
    drawDockStack(app, column, stacks, g, y, h);
    y += h + kStackGap * s;
  }
}

}  // namespace torlen
