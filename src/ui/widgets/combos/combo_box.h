#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ui/core/core.h"

namespace torlen {

// A closed field showing items[index] with a chevron; a click opens a list of up to 12 rows
// under it (above it when there is no room below), a click on a row picks it. Only the first
// min(count, items size) items are used; an index outside them shows an empty field. True in
// the frame the index changed, which also announces "List: " and the item.
bool comboBoxAt(UiContext& ctx, WidgetId id, std::int64_t& index,
                const std::vector<std::string>& items, int count, const UiRect& rect,
                bool disabled = false);
// Over the next layout cell of rowPx height, its id "cmb" + label; width 0 takes the rest.
bool comboBox(UiContext& ctx, std::string_view label, std::int64_t& index,
              const std::vector<std::string>& items, int count, double width = 0,
              bool disabled = false);
// A labelled row: the label, then the field, whose rectangle is kept under the label.
// labelWidth 0 or less is 110 x scale.
bool comboRow(UiContext& ctx, std::string_view label, std::int64_t& index,
              const std::vector<std::string>& items, int count, double labelWidth = 0,
              bool disabled = false);
// The scroll bar of a list content pixels tall in track; drags its thumb, keeps the offset
// within 0..content - track height. A content of zero or not a number gives a full thumb.
void comboScrollBar(UiContext& ctx, WidgetId id, ScrollState& scroll, const UiRect& track,
                    double content);

}  // namespace torlen
