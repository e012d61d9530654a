/*
 * Runs a drop-down list with a search field above its rows. In each frame that the list is open,
 * searchComboAt asks the row source for the rows of the current query, places the popup, applies
 * the arrow keys, runs the text field, paints the rows and then settles Enter or Escape. Row
 * positions belong to that frame's list, while a choice is reported as the index the source gave
 * the row. The highlight, the measured width and the last mouse position are kept in a
 * SearchListState between frames, and openSearchList resets them.
 */
#include "ui/widgets/combos/search_combo.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/utf8.h"
#include "ui/widgets/combos/combo_box.h"
#include "ui/widgets/icons/icons.h"
#include "ui/widgets/text.h"
#include "ui/widgets/text_field.h"
#include "ui/widgets/text_walk.h"

namespace torlen {

namespace {

constexpr std::int64_t kSearchShownRows = 12;
constexpr std::string_view kSearchEllipsis = "\xE2\x80\xA6";

std::int64_t low31(WidgetId id) { return static_cast<std::int64_t>(id & 0x7FFFFFFF); }

// The bounds are tested before the row is read, so -1 and a position left over from a longer list
// simply count as no item.
bool isItemRow(const std::vector<ComboRow>& rows, std::int64_t k) {
  return 0 <= k && k < static_cast<std::int64_t>(rows.size()) &&
         rows[static_cast<std::size_t>(k)].kind != kRowHeading;
}

// The next item row after k going by step (+1 or -1); k itself when there is none.
std::int64_t nextItemRow(const std::vector<ComboRow>& rows, std::int64_t k, int step) {
  const auto n = static_cast<std::int64_t>(rows.size());
  // From -1, going down starts at row 0 and going up ends at once. With the rows heading, item,
  // heading, item, going down from 1 passes the heading at 2 and returns 3, while going up from 1
  // finds nothing and returns 1.
  for (std::int64_t i = k < 0 ? (step > 0 ? 0 : -1) : k + step; 0 <= i && i < n; i += step)
    if (rows[static_cast<std::size_t>(i)].kind != kRowHeading) return i;
  return k;
}

// The longest prefix of whole code points that fits width with "…" after it, measured in
// atlas at size.
std::string cutToWidth(GlyphAtlas& atlas, std::string_view text, double width, double size) {
  const double e = measureText(atlas, kSearchEllipsis, size);
  TextPen pen(atlas, size);
  std::size_t end = 0;
  for (std::size_t i = 0; i < text.size();) {
    pen.add(nextLenientCodePoint(text, i));
    // The ellipsis is counted in advance: with a width of 50 and an ellipsis of 8, the prefix may
    // take 42. When not even the first code point fits, the result is the ellipsis alone.
    if (pen.width + e > width) break;
    end = i;
  }
  std::string out(text.substr(0, end));
  out += kSearchEllipsis;
  return out;
}

// When drawn is false nothing was painted, and the caller has to show the text in another way; cut
// then says nothing about the text.
struct PreviewResult {
  bool drawn = false;
  bool cut = false;
};

PreviewResult drawPreview(UiContext& ctx, std::string_view text, const UiRect& rect, Color colour,
                          const RowFontSource& fonts) {
  if (!fonts) return {};
  const GlyphAtlasPtr atlas = fonts(text);
  if (!atlas) return {};
  double size = textPx(ctx);
  const double extent = fontAscent(*atlas, size) - fontDescent(*atlas, size);
  // Fonts differ in height at the same size, so a tall one is shrunk to nine tenths of the
  // rectangle: an extent of 30 at size 16 in a height of 20 gives 20 * 16 * 0.9 / 30 = 9.6, whose
  // extent is 18.
  if (extent > 0.9 * rect.h) size = rect.h * size * 0.9 / extent;
  PreviewResult out{true, measureText(*atlas, text, size) > rect.w};
  // Kept in a named string because the view passed to the drawing call points into it.
  const std::string cut = out.cut ? cutToWidth(*atlas, text, rect.w, size) : std::string();
  drawTextAligned(*ctx.renderer, *atlas, out.cut ? std::string_view(cut) : text, rect, size, colour,
                  0);
  return out;
}

// The row's text in its own font, else cut in the UI font; true when it had to be cut.
bool drawRowText(UiContext& ctx, std::string_view text, const UiRect& rect, Color colour,
                 const RowFontSource& fonts) {
  const PreviewResult p = drawPreview(ctx, text, rect, colour, fonts);
  if (p.drawn) return p.cut;
  const std::string shown = ellipsize(ctx, text, rect.w, 0);
  drawUiText(ctx, shown, rect, colour, 0, 0, false);
  return shown.size() != text.size();
}

// The widest item row's text plus the row's margins and bar, measured once per opening and
// query.
double fittedItemsWidth(UiContext& ctx, SearchListState& st, std::string_view query,
                        const std::vector<ComboRow>& rows, bool indentItems) {
  // Measuring every item in each frame would be costly for a long list, so the widest text is kept
  // until the query changes or openSearchList clears fitKnown.
  if (!st.fitKnown || st.fitQuery != query) {
    double widest = 0;
    for (const ComboRow& row : rows)
      if (row.kind != kRowHeading) widest = std::max(widest, textWidth(ctx, row.text, 0, false));
    st.fitWidth = widest;
    st.fitQuery.assign(query);
    st.fitKnown = true;
  }
  const double s = ctx.scale;
  // At scale 1, a widest text of 200 gives a popup of 240. The row margins take 6, the bar 10 and
  // the text margins 8, which leaves 216 for the text. An indent adds the 10 that it uses up.
  return st.fitWidth + 40 * s + (indentItems ? 10 * s : 0);
}

}  // namespace

std::shared_ptr<SearchListState> searchListState(UiContext& ctx, WidgetId id) {
  auto& slot = ctx.states[id];
  // The cast gives null for a new slot and for one holding another kind of state; both get a fresh
  // state. The returned pointer shares ownership, so the state outlives a later replacement of the
  // slot.
  if (auto st = std::dynamic_pointer_cast<SearchListState>(slot)) return st;
  auto fresh = std::make_shared<SearchListState>();
  slot = fresh;
  return fresh;
}

bool drawItemPreview(UiContext& ctx, std::string_view text, const UiRect& rect, Color colour,
                     const RowFontSource& fonts) {
  return drawPreview(ctx, text, rect, colour, fonts).drawn;
}

namespace {

// The closed field: the current text, cut with a tooltip where it does not fit, and the
// chevron.
Interaction searchComboField(UiContext& ctx, WidgetId id, std::string_view currentText,
                             const UiRect& rect, bool disabled, const RowFontSource& fonts) {
  const double s = ctx.scale;
  const Theme& t = ctx.theme;
  const Interaction field = disabled ? Interaction{} : interact(ctx, id, rect, 1);
  drawFieldFrame(ctx, rect, field.hovered, isPopupOpen(ctx, id), disabled);
  const UiRect textRect{rect.x + 6 * s, rect.y, rect.w - 30 * s, rect.h};
  bool cut;
  if (disabled) {
    const std::string shown = ellipsize(ctx, currentText, textRect.w, 0);
    drawUiText(ctx, shown, textRect, t.disabledTextColor, 0, 0, false);
    cut = shown.size() != currentText.size();
  } else {
    cut = drawRowText(ctx, currentText, textRect, t.textColor, fonts);
  }
  if (cut && !isPopupOpen(ctx, id)) tooltipRegion(ctx, currentText, rect);
  const double side = 16 * s;
  drawIcon(*ctx.renderer, icChevronDown,
           UiRect{rect.x + rect.w - 20 * s, rect.y + (rect.h - side) / 2, side, side},
           t.dimTextColor, 1);
  return field;
}

// Opening the list starts an empty search, focused, with the current row scrolled to.
void openSearchList(UiContext& ctx, WidgetId id, WidgetId searchId, const UiRect& rect,
                    std::string& searchText, SearchListState& st) {
  openPopup(ctx, id, rect);
  // The caller's text and the field's buffer are both emptied, because searchComboAt takes its
  // query from the buffer during editing and from searchText otherwise.
  searchText.clear();
  TextFieldState& search = *textFieldState(ctx, searchId);
  search.buffer.clear();
  search.caret = search.anchor = 0;
  search.scrollX = 0;
  search.editing = false;
  setFocus(ctx, searchId);
  st.highlighted = -1;
  st.scrollToCurrent = true;
  // Taking the present position as the last one keeps a resting mouse from highlighting the row
  // that opens beneath it.
  st.lastMouse = ctx.mouse;
  st.fitKnown = false;
}

// Where the open list sits: the search field above the rows, inside the window.
struct SearchPopup {
  UiRect popup, searchRect, listRect;
  double rowH = 0, visible = 0, content = 0, maxScroll = 0, barW = 0;
  bool scrolls = false;
};

SearchPopup placeSearchPopup(UiContext& ctx, SearchListState& st, const UiRect& rect,
                             std::string_view query, const std::vector<ComboRow>& list,
                             double minWidth, bool indentItems, bool fitItems) {
  const double s = ctx.scale;
  const auto count = static_cast<std::int64_t>(list.size());
  SearchPopup g;
  g.rowH = boxPx(ctx);
  // An empty list still gets the height of one row, where "No match" is written.
  const double listH =
      static_cast<double>(std::clamp<std::int64_t>(count, 1, kSearchShownRows)) * g.rowH + 8 * s;
  const double searchH = rowPx(ctx) + 8 * s;
  const double ww = static_cast<double>(ctx.windowWidth),
               wh = static_cast<double>(ctx.windowHeight);
  double w = std::max(rect.w, minWidth * s);
  if (fitItems) w = std::max(w, fittedItemsWidth(ctx, st, query, list, indentItems));
  // Capped after the fitted width is known, so that even a very long item leaves 2 x scale free on
  // either side of the window.
  w = std::min(w, ww - 4 * s);
  double x = rect.x;
  // At scale 1 in a window 800 wide, a popup of 220 at x 700 would end at 920, so it moves left to
  // 800 - 2 - 220 = 578.
  if (x + w > ww - 2 * s) x = ww - 2 * s - w;
  x = std::max(x, 2 * s);
  double y = rect.y + rect.h + 2 * s;
  // The search field and the rows move above the field together, so the search field stays on top
  // of the rows in both cases.
  if (y + listH + searchH > wh) y = std::max(2 * s, rect.y - listH - searchH - 2 * s);
  g.popup = UiRect{x, y, w, listH + searchH};
  g.searchRect = UiRect{g.popup.x + 4 * s, g.popup.y + 4 * s, w - 8 * s, rowPx(ctx)};
  g.listRect = UiRect{g.popup.x, g.popup.y + 8 * s + rowPx(ctx), w, listH};
  // The 8 x scale added to listH is more than the 2 x scale margins need at top and bottom. With
  // 20 rows of 24 at scale 1, listH is 296, visible 292, content 480 and maxScroll 188.
  g.visible = listH - 4 * s;
  g.content = static_cast<double>(count) * g.rowH;
  g.maxScroll = std::max(g.content - g.visible, 0.0);
  g.scrolls = g.content > g.visible + 0.5;
  g.barW = g.scrolls ? 10 * s : 0;
  return g;
}

void drawSearchPopupBox(UiContext& ctx, const UiRect& popup) {
  Renderer2D& r = *ctx.renderer;
  const double radius = cornerRadius(ctx);
  drawShadow(r, popup, radius, 10 * ctx.scale, withAlpha(ctx.theme.shadowColor, 0.18));
  fillRoundRect(r, popup, radius, ctx.theme.popupFill);
  strokeRoundRect(r, popup, radius, 1, ctx.theme.popupBorderColor);
}

void scrollToCurrentRow(const SearchPopup& g, const std::vector<ComboRow>& list,
                        ScrollState& scroll) {
  scroll.offset = 0;
  for (std::size_t k = 0; k < list.size(); ++k) {
    const ComboRow& row = list[k];
    if (row.kind != kRowHeading && row.current) {
      // Centres the row: at position 20 of 40, with rows of 24 and 292 visible, the offset is 480
      // - 134 = 346. The search stops at the first marked row, so a current item listed under both
      // headings of the recent rows is shown at its upper place.
      scroll.offset =
          std::clamp(static_cast<double>(k) * g.rowH - (g.visible - g.rowH) / 2, 0.0, g.maxScroll);
      break;
    }
  }
}

// Up and Down belong to the list, never to the search field.
void moveSearchHighlight(UiContext& ctx, const SearchPopup& g, const std::vector<ComboRow>& list,
                         SearchListState& st, ScrollState& scroll) {
  bool moved = false;
  // Each press in the frame moves one step, so quick repeats are not lost. Down with no highlight
  // takes the first item, while Up with none does nothing.
  for (const KeyPress& k : ctx.keys) {
    if (k.key == keyDown) st.highlighted = nextItemRow(list, st.highlighted, 1);
    if (k.key == keyUp && st.highlighted >= 0)
      st.highlighted = nextItemRow(list, st.highlighted, -1);
    moved = moved || k.key == keyDown || k.key == keyUp;
  }
  // Has to happen before textField runs in searchComboAt, or the field could act on these keys as
  // well.
  consumeKey(ctx, keyDown);
  consumeKey(ctx, keyUp);
  // The list follows the highlight when a key moved it, so the wheel can still scroll the
  // highlighted row out of view. Row 14, with rows of 24 and 292 visible from offset 0, ends at
  // 360 and gives an offset of 68.
  if (moved && st.highlighted >= 0) {
    const double rowTop = static_cast<double>(st.highlighted) * g.rowH;
    if (rowTop < scroll.offset) scroll.offset = rowTop;
    if (rowTop + g.rowH > scroll.offset + g.visible) scroll.offset = rowTop + g.rowH - g.visible;
  }
}

// What the rows of one frame draw with.
struct SearchRowsPass {
  // The references point to locals and arguments of searchComboAt, so a pass must not be kept
  // beyond that call.
  const SearchPopup& g;
  const std::vector<ComboRow>& list;
  SearchListState& st;
  // The y of row 0 after scrolling, which lies above the list once it is scrolled far enough.
  double top;
  double indent;
  bool mouseMoved;
  const RowFontSource& fonts;
};

// A heading never calls interact, so it can be neither hovered nor clicked.
void searchHeadingRow(UiContext& ctx, const ComboRow& entry, const UiRect& row) {
  const double s = ctx.scale;
  const double small = smallTextPx(ctx);
  drawUiText(ctx, ellipsize(ctx, entry.text, row.w - 8 * s, small),
             UiRect{row.x + 6 * s, row.y, row.w - 8 * s, row.h}, ctx.theme.dimTextColor, 0, small,
             false);
}

// An item row, highlighted under a moving mouse; true when it was clicked.
bool searchItemRow(UiContext& ctx, const SearchRowsPass& pass, std::int64_t k, const UiRect& row) {
  const double s = ctx.scale;
  const Theme& t = ctx.theme;
  Renderer2D& r = *ctx.renderer;
  const ComboRow& entry = pass.list[static_cast<std::size_t>(k)];
  const Interaction in = interact(ctx, widgetIdNum(ctx, "cmbitem", k), row, 1);
  // Mouse and arrow keys share one highlight. Without the test for movement, a mouse resting on a
  // row would take the highlight back right after a key moved it.
  if (in.hovered && pass.mouseMoved) pass.st.highlighted = k;
  if (k == pass.st.highlighted) fillRoundRect(r, row, 3 * s, t.hoverFill);
  if (entry.current) fillRoundRect(r, row, 3 * s, t.selectionFill);
  const UiRect textBox{row.x + 6 * s + pass.indent, row.y, row.w - 8 * s - pass.indent, row.h};
  // drawRowText stands first because it also paints: behind in.hovered, the text would appear on
  // the hovered row alone.
  if (drawRowText(ctx, entry.text, textBox, t.textColor, pass.fonts) && in.hovered)
    tooltipRegion(ctx, entry.text, row);
  return in.clicked;
}

// Draws the rows overlapping the list; true when one was clicked, whose index goes to chosen.
bool searchRows(UiContext& ctx, const SearchRowsPass& pass, std::int64_t& chosen) {
  const double s = ctx.scale;
  const SearchPopup& g = pass.g;
  const auto count = static_cast<std::int64_t>(pass.list.size());
  bool result = false;
  // Only the rows overlapping the list are visited, however many the source gave.
  const auto first =
      static_cast<std::int64_t>(std::max(0.0, std::floor((g.listRect.y - pass.top) / g.rowH)));
  for (std::int64_t k = first; k < count; ++k) {
    const double ry = pass.top + static_cast<double>(k) * g.rowH;
    if (ry >= g.listRect.y + g.listRect.h) break;
    if (ry + g.rowH <= g.listRect.y) continue;
    const ComboRow& entry = pass.list[static_cast<std::size_t>(k)];
    const UiRect row{g.popup.x + 3 * s, ry, g.popup.w - 6 * s - g.barW, g.rowH};
    if (entry.kind == kRowHeading) {
      searchHeadingRow(ctx, entry, row);
      continue;
    }
    // The row is painted by this call, so it comes before the test of result; rows after a clicked
    // one are still drawn.
    if (searchItemRow(ctx, pass, k, row) && !result) {
      chosen = entry.index;
      closePopup(ctx);
      result = true;
    }
  }
  return result;
}

// Enter takes the highlighted row, else the first match; true when it took one.
bool enterSearchChoice(const RowSource& rows, const std::vector<ComboRow>& list,
                       std::string_view query, const std::string& searchText,
                       const SearchListState& st, std::int64_t& chosen) {
  // Text typed in the frame of the Enter reached the field after the rows above were listed:
  // Enter takes the first match of what was typed, never a row of the list before it.
  std::vector<ComboRow> typed;
  const std::vector<ComboRow>* from = &list;
  // These positions refer to the list on screen, so they are replaced below when the text has
  // changed since.
  std::int64_t pick = isItemRow(list, st.highlighted) ? st.highlighted : nextItemRow(list, -1, 1);
  if (searchText != query) {
    if (rows) typed = rows(searchText);
    from = &typed;
    pick = nextItemRow(typed, -1, 1);
  }
  // With no item to take, chosen keeps the caller's value.
  if (!isItemRow(*from, pick)) return false;
  chosen = (*from)[static_cast<std::size_t>(pick)].index;
  return true;
}

}  // namespace

bool searchComboAt(UiContext& ctx, WidgetId id, std::string_view currentText, const RowSource& rows,
                   std::string& searchText, const UiRect& rect, std::int64_t& chosen,
                   std::string& highlighted, std::string_view placeholder, bool disabled,
                   double minWidth, bool indentItems, const RowFontSource& fonts, bool fitItems) {
  const double s = ctx.scale;
  Renderer2D& r = *ctx.renderer;
  const WidgetId searchId = widgetIdNum(ctx, "cmbsearch", low31(id));
  // The shared pointer is held for the whole call, so the reference st stays valid whatever
  // happens to the slot.
  const std::shared_ptr<SearchListState> state =
      searchListState(ctx, widgetIdNum(ctx, "cmblist", low31(id)));
  SearchListState& st = *state;
  highlighted.clear();
  // A list closed by the core (Escape) leaves no focus on its search field.
  if (!isPopupOpen(ctx, id) && hasFocus(ctx, searchId)) setFocus(ctx, 0);

  const Interaction field = searchComboField(ctx, id, currentText, rect, disabled, fonts);
  if (field.clicked) {
    if (isPopupOpen(ctx, id))
      closePopup(ctx);
    else
      openSearchList(ctx, id, searchId, rect, searchText, st);
  }
  if (!isPopupOpen(ctx, id)) return false;

  const TextFieldState& search = *textFieldState(ctx, searchId);
  // A copy, taken before textField can change the text: enterSearchChoice compares it with
  // searchText to notice typing in this same frame.
  const std::string query = hasFocus(ctx, searchId) && search.editing ? search.buffer : searchText;
  const std::vector<ComboRow> list = rows ? rows(query) : std::vector<ComboRow>();
  // Typing can turn the highlighted row into a heading or drop it.
  if (!isItemRow(list, st.highlighted)) st.highlighted = -1;
  const SearchPopup g =
      placeSearchPopup(ctx, st, rect, query, list, minWidth, indentItems, fitItems);
  setPopupRect(ctx, g.popup);
  const int layer = beginOverlay(ctx, g.popup);
  drawSearchPopupBox(ctx, g.popup);
  ScrollState& scroll = *scrollState(ctx, id);
  // Done here and not on opening, because the offset depends on this frame's rows and on the
  // popup's measures.
  if (st.scrollToCurrent) {
    st.scrollToCurrent = false;
    scrollToCurrentRow(g, list, scroll);
  }
  moveSearchHighlight(ctx, g, list, st, scroll);
  // The result is put aside until the rows have been handled, so that a click on a row in the same
  // frame goes before Enter.
  const TextFieldResult edit = textField(ctx, searchId, searchText, g.searchRect, placeholder);
  if (g.maxScroll > 0)
    scroll.offset -= wheelScroll(ctx, id, g.listRect, 2 * g.rowH, 2 * s + g.barW);
  // Brings the offset back into range after the keys, the wheel or a query that left fewer rows.
  scroll.offset = std::clamp(std::isfinite(scroll.offset) ? scroll.offset : 0, 0.0, g.maxScroll);
  const bool mouseMoved = ctx.mouse.x != st.lastMouse.x || ctx.mouse.y != st.lastMouse.y;
  st.lastMouse = ctx.mouse;

  const UiRect& listRect = g.listRect;
  pushClip(r, UiRect{listRect.x + 1, listRect.y + 1, listRect.w - 2, listRect.h - 2});
  const double top = listRect.y + 2 * s - scroll.offset;
  if (list.empty())
    drawUiText(ctx, "No match", UiRect{g.popup.x + 9 * s, top, g.popup.w - 12 * s, g.rowH},
               ctx.theme.dimTextColor, 0, 0, false);
  const SearchRowsPass pass{g, list, st, top, indentItems ? 10 * s : 0, mouseMoved, fonts};
  bool result = searchRows(ctx, pass, chosen);
  popClip(r);
  // Painted after popClip because the clip belongs to the rows, yet before closeOverlay so that
  // the bar lies in the popup's layer.
  if (g.scrolls)
    comboScrollBar(
        ctx, id, scroll,
        UiRect{listRect.x + g.popup.w - g.barW - 2 * s, listRect.y + 2 * s, g.barW, g.visible},
        g.content);
  closeOverlay(ctx, layer);

  // Read after the rows have run, so a row the mouse has just moved onto is reported in this
  // frame.
  if (isItemRow(list, st.highlighted))
    highlighted = list[static_cast<std::size_t>(st.highlighted)].text;
  if (!result && edit == tfEnter) {
    result = enterSearchChoice(rows, list, query, searchText, st, chosen);
    // Enter closes the list even when there was no row to take; result then stays false.
    closePopup(ctx);
  } else if (edit == tfEscape) {
    closePopup(ctx);
  }
  // Catches every way of closing in this frame, by click, Enter or Escape, so the hidden search
  // field does not keep the focus and no highlighted text is reported.
  if (!isPopupOpen(ctx, id)) {
    highlighted.clear();
    if (hasFocus(ctx, searchId)) setFocus(ctx, 0);
  }
  ctx.lastRect = rect;
  ctx.lastId = id;
  return result;
}

}  // namespace torlen
