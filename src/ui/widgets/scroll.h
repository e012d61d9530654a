#pragma once

#include <string_view>

#include "ui/core/core.h"

namespace torlen {

// Opens a vertically scrolling area over rect, named by name (its state is under the id of
// "scroll" + name, and the ids of widgets inside depend on it). The background is filled when
// its alpha is above 0; border outlines rect. Returns the rectangle the content may use: rect
// less the scroll bar when one is shown. The content height measured by endScroll sizes the bar
// and clamps the offset in the next frame.
UiRect beginScroll(UiContext& ctx, std::string_view name, const UiRect& rect, Color background,
                   bool border);
// Closes the area of the same name; calls nest.
void endScroll(UiContext& ctx, std::string_view name);

}  // namespace torlen
