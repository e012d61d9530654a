#pragma once

#include <string_view>

#include "ui/core/core.h"
#include "ui/widgets/icons/icons.h"

namespace torlen {

// The tooltip of each alignment cell, 0 to 8 row by row: "Top left" ... "Bottom right".
std::string_view alignCellName(int cell);

// A 3 x 3 pad of 38 s buttons, one per anchor of a rectangle, centred on the next full line
// (122 s high; a narrower line starts it at its left edge). The cells' ids are name + ".pad"
// numbered 0 to 8; each names its anchor in a tooltip and shows it as a picture. The cell
// clicked in this frame, or -1; a disabled pad takes no clicks and draws in the disabled colour.
int alignPad(UiContext& ctx, std::string_view name, bool disabled = false);

// A square tool button (id "tool" + label + the icon's number) with the icon over a caption of
// one or two lines ("\n" breaks it). size 0 or less: 56 s wide and 66 s high, narrowed to a
// third of a row that cannot hold three (never under 46 s); in a row, a tile that does not fit
// starts a new row. A click announces "Tool: " and the label on one line. True when clicked.
bool toolTile(UiContext& ctx, Icon icon, std::string_view label, std::string_view tooltip = {},
              bool selected = false, double size = 0);

}  // namespace torlen
