#pragma once

#include <cstdint>
#include <string_view>

#include "ui/core/core.h"
#include "ui/widgets/icons/icons.h"

namespace torlen {

// The look of a push button; any value above bkDanger looks like it.
enum ButtonKind : std::uint8_t {
  bkNormal = 0,   // light filled button with a border
  bkPrimary = 1,  // filled in the accent colour
  bkFlat = 2,     // no fill or border until hovered, held or selected
  bkDanger = 3,   // filled in the danger colour, white text
};

// A button in rect for id; icNone for no icon; selected shows it switched on. A disabled button
// never interacts but stays the last widget, so a tooltip after it still works.
bool buttonAt(UiContext& ctx, WidgetId id, std::string_view label, const UiRect& rect,
              ButtonKind kind, Icon icon, bool disabled, bool selected);
// A button of the layout, its id from the label; width 0 or less is automatic.
bool button(UiContext& ctx, std::string_view label, ButtonKind kind = bkNormal, Icon icon = icNone,
            double width = 0, bool disabled = false);
// An icon-only flat button with an optional tooltip.
bool toolButtonAt(UiContext& ctx, WidgetId id, Icon icon, const UiRect& rect,
                  std::string_view tooltip, bool selected, bool disabled);
// A full-width bar filled to the fraction (clamped to 0..1) with an optional centred caption.
void progressBar(UiContext& ctx, double fraction, std::string_view caption);

}  // namespace torlen
