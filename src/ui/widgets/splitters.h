#pragma once

#include <string_view>

#include "ui/core/core.h"
#include "ui/widgets/windows.h"

namespace torlen {

// A draggable horizontal divider (id "splith" + name) at y between x0 and x1; while held it
// follows the mouse within minimum..maximum (pinned at minimum when the limits cross). True
// when y changed.
bool horizontalSplitter(UiContext& ctx, std::string_view name, double& y, double x0, double x1,
                        double minimum, double maximum);
// The same turned by 90 degrees (id "splitv" + name).
bool verticalSplitter(UiContext& ctx, std::string_view name, double& x, double y0, double y1,
                      double minimum, double maximum);

// A master/detail layout: the list panel and the detail, side by side when the area is at
// least threshold wide, else one of them. A hidden part's rectangle is empty at the area's top
// left.
struct SidePanelSplit {
  UiRect panel, main;
  bool showPanel = false, showMain = false;
};
// Wide: both parts, and detailOpen is reset. Narrow with detailOpen: a back button (label
// backLabel) above the detail; its click shows the list in the next frame. Narrow without it:
// the list alone. Sizes in pixels, already times the UI scale.
SidePanelSplit splitSidePanel(UiContext& ctx, const UiRect& area, double panelWidth, double gap,
                              double threshold, bool& detailOpen, std::string_view backLabel);
// The height the window needs for the content it last measured, at most height; height itself
// before it has measured.
double fitWindowHeight(const UiContext& ctx, const UiWindow& window, double height);
// Scrolls the innermost floating window's content so that the span (screen y as drawn in this
// frame) comes into view with gapPx to spare, its top first when it is taller than the view.
// True when nothing had to move; otherwise asks for another frame.
bool scrollIntoView(UiContext& ctx, double top, double bottom);

}  // namespace torlen
