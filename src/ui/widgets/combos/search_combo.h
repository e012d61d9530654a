#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/core/core.h"

namespace torlen {

// One row of a searchable list.
struct ComboRow {
  std::string text;
  std::int64_t kind = 0;   // 0 a heading (not selectable); other values items
  std::int64_t index = 0;  // handed back when the item is chosen
  bool current = false;    // drawn selected; the list opens scrolled to it
};
// Row kinds: headings, and the items of a recently used list under its two headings.
inline constexpr std::int64_t kRowHeading = 0;
inline constexpr std::int64_t kRowRecent = 1;
inline constexpr std::int64_t kRowItem = 2;
// The rows to show for a query, in order; called every frame while the list is open.
using RowSource = std::function<std::vector<ComboRow>(std::string_view query)>;
// The atlas to draw a row's text with, or nothing for the UI font.
using RowFontSource = std::function<GlyphAtlasPtr(std::string_view text)>;

// Per widget, under "cmblist" and the id's low 31 bits: the highlighted row (-1 none), whether
// the next frame scrolls to the current row, the mouse of the previous frame, and the items'
// width for fitItems with the query it was measured for.
struct SearchListState : WidgetState {
  std::int64_t highlighted = -1;
  bool scrollToCurrent = false;
  Vec2 lastMouse{kPointerAway, kPointerAway};
  bool fitKnown = false;
  std::string fitQuery;
  double fitWidth = 0;
};
std::shared_ptr<SearchListState> searchListState(UiContext& ctx, WidgetId id);

// A field showing currentText that opens a search field (focused at once, emptied at each
// opening) over the rows matching it. Up and Down move the highlight over items, Enter
// chooses it or else the first item; a click chooses a row. chosen gets the chosen row's index
// (the caller sets it to -1); highlighted gets the highlighted item's text while the list is
// open, else empty. minWidth is in unscaled pixels; indentItems indents items under headings;
// fitItems widens the list to its widest item. True in the frame an item is chosen.
bool searchComboAt(UiContext& ctx, WidgetId id, std::string_view currentText, const RowSource& rows,
                   std::string& searchText, const UiRect& rect, std::int64_t& chosen,
                   std::string& highlighted, std::string_view placeholder, bool disabled,
                   double minWidth, bool indentItems, const RowFontSource& fonts, bool fitItems);
// Draws text left-aligned in rect in the font fonts gives for it, at textPx or smaller so it
// fits 90% of the height, cut with "…" to the width. False, drawing nothing, without a font.
bool drawItemPreview(UiContext& ctx, std::string_view text, const UiRect& rect, Color colour,
                     const RowFontSource& fonts);

}  // namespace torlen
