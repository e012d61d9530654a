#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ui/core/core.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/icons/icons.h"
#include "ui/widgets/text.h"

namespace torlen {

// A tick box (id "chk" + label) for the caller's bool; a click toggles it and announces
// "Tick box: " + label + " (on)" or " (off)". The label wraps, with the box on its first line,
// when wrap is set or the box is not in a row of side-by-side cells. True when clicked.
bool tickBox(UiContext& ctx, std::string_view label, bool& value, bool disabled = false,
             bool wrap = false);
// A horizontal slider (id "sld" + label) over min..max; a press jumps to the pointer and a drag
// follows it. showValue draws the value (with decimals) or, with percent, the position along
// the track as a percentage at the right. width 0 takes the rest of the line. True when the
// value changed.
bool slider(UiContext& ctx, std::string_view label, double& value, double min, double max,
            double width = 0, bool showValue = true, int decimals = 2, bool percent = false);
// A bold line of title text, wrapped at 90 % of the width when it does not fit.
void heading(UiContext& ctx, std::string_view text);
// A one-pixel line across the area, 9 s of height in all.
void separator(UiContext& ctx);
// A square button (id "icon" + the icon's number + tooltip) showing the icon, size 0 or less
// rowPx + 4 s; on shows it switched on.
bool iconButton(UiContext& ctx, Icon icon, std::string_view tooltip, double size = 0,
                bool on = false, bool disabled = false, ButtonKind kind = bkFlat);
// A dimmed small paragraph with the icon at its left (icWarning in the warning colour, others in
// the accent colour); the target of a link clicked in this frame, or "".
std::string iconParagraph(UiContext& ctx, std::string_view text, Icon icon,
                          const std::vector<TextLink>& links = {});
// Ends the content of the window being drawn and begins its footer strip at the bottom, height
// 0 or less rowPx + 2 gapPx, or the height the footer measured when that is more; endWindow
// ends it. Nothing without a window, or when its footer has begun in this frame.
void windowFooter(UiContext& ctx, double height = 0);

}  // namespace torlen
