#pragma once

#include <string_view>

#include "ui/core/core.h"
#include "ui/widgets/icons/icons.h"

namespace torlen {

// The collapsible header of a panel section (id "sec" + title): a full-width bar with a chevron,
// an optional icon and a bold title that wraps when it does not fit. A click flips open when
// clickable; an open section leaves 2 s below its header. Returns open.
bool section(UiContext& ctx, std::string_view title, bool& open, Icon icon = icNone,
             bool clickable = true);
// A vertical gap of 4 s.
void space4(UiContext& ctx);
// An indeterminate progress bar over the next full line, 16 s high, with an optional centred
// caption; it becomes the last widget, for a tooltip. Its segment crosses the bar once every
// 1 / 0.6 s of UI time; the bar asks for the next frame so that it keeps moving.
void busyBar(UiContext& ctx, std::string_view caption);
// The bar alone in rect.
void busyBarAt(UiContext& ctx, const UiRect& rect);
// The chevron of a tree row (id "tree" + label) filling rect; a click flips expanded.
bool treeToggle(UiContext& ctx, std::string_view label, bool& expanded, const UiRect& rect);
// A flat button (id "back" + label) with a left chevron, 44 s + the label's width wide.
bool backButton(UiContext& ctx, std::string_view label);
// One line of text in the theme's text colour, or its dimmed one; size 0 is textPx.
void drawThemedText(UiContext& ctx, std::string_view text, const UiRect& rect, double align,
                    bool dimmed, bool bold, double size);

}  // namespace torlen
