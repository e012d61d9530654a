#pragma once

#include <string_view>

#include "ui/core/core.h"

namespace torlen {

// The menu bar: beginMenuBar, then per menu beginMenu with its items and endMenu when it
// returned true, then endMenuBar. A click on a title opens its menu; while a menu of the bar
// is open, hovering another title opens that one. Titles that did not fit in the previous frame
// go under a "More menus" button at the bar's end, which lists them.
void beginMenuBar(UiContext& ctx, const UiRect& rect);
// True when the menu is open: its items follow, then endMenu. width 0 or less is 220 x scale.
bool beginMenu(UiContext& ctx, std::string_view label, double width = 0);
void endMenuBar(UiContext& ctx);
// Begins the open popup of id under anchor, at least width wide and as large as the size
// measured in the previous frame (100 x scale high before one), within the space below the
// anchor (at least 60 x scale) and inside the window's right edge; false when id is not open.
bool beginMenuPopup(UiContext& ctx, WidgetId id, const UiRect& anchor, double width,
                    std::string_view label);
// The three-dot button; the tooltip shows unless open. True when clicked.
bool moreMenusButton(UiContext& ctx, WidgetId id, const UiRect& rect, bool open,
                     std::string_view tooltip);
double moreButtonWidth(const UiContext& ctx);

}  // namespace torlen
