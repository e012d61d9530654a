#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui/core/core.h"
#include "ui/widgets/icons/icons.h"

namespace torlen {

// A row of tabs (tab j has the id "tab" + prefix + "#" + j) in rect, one per label, with the
// icon of the same position before it (icNone or a short list: none). Short of room the inner
// margin shrinks, then the icons go, then every tab takes an equal share with its label cut and
// shown whole as a tooltip. True when a click selected another tab; pressed is the tab the
// button went down on in this frame (-1 for none) and tabRects every tab's rectangle, so that a
// caller can drag tabs.
bool tabBarAt(UiContext& ctx, std::string_view prefix, std::int64_t& selected,
              std::span<const std::string> labels, std::span<const Icon> icons, const UiRect& rect,
              std::int64_t& pressed, std::vector<UiRect>& tabRects);
// A tab strip over the next full line of the layout; height 0 or less is the theme's tab strip
// height.
bool tabBar(UiContext& ctx, std::string_view prefix, std::int64_t& selected,
            std::span<const std::string> labels, double height = 0,
            std::span<const Icon> icons = {});

}  // namespace torlen
