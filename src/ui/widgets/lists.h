#pragma once

#include <cstdint>
#include <string_view>

#include "ui/core/core.h"
#include "ui/widgets/icons/icons.h"

namespace torlen {

// What a list row reports in one frame; the caller decides what each means.
struct ListItemResult {
  bool clicked = false;        // the left button was released over the row after a press on it
  bool doubleClicked = false;  // the second press of a double click over the row, this frame
  bool rightClicked = false;   // the right button went down over the row this frame
};

// One selectable row over the full width: label names it (nothing of it is drawn), text is
// shown cut with "…" and a tooltip of the whole text. indent in pixels; iconColor is used when
// its alpha is above 0, else dimTextColor; height 0 or less means boxPx.
ListItemResult listItem(UiContext& ctx, std::string_view label, std::string_view text,
                        bool selected, Icon icon = icNone, double indent = 0,
                        Color iconColor = transparentColor, double height = 0);

// One option of a group of radio choices over the caller's variable; true only in the frame in
// which a click wrote value into it.
bool choice(UiContext& ctx, std::string_view label, std::int64_t& variable, std::int64_t value,
            bool disabled = false);

}  // namespace torlen
