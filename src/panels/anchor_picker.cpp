/*
 * Draws a grid of nine anchor cells that edits the caller's field directly, and builds a text key
 * from the selected objects' ids and the selection's box. Comparing two such keys shows whether
 * the selection, its position or its size differs. The overloads of the key writer end in the one
 * that takes a box, which does all the formatting.
 */
#include "panels/anchor_picker.h"

#include <charconv>
#include <cstdint>

#include "document/object_query.h"
#include "state/app_state.h"
#include "ui/widgets/widgets.h"

namespace torlen {

namespace {

// The anchors of the cells, row by row from the top.
constexpr BoxAnchor kCells[3][3] = {{baTopLeft, baTopCentre, baTopRight},
                                    {baMiddleLeft, baCentre, baMiddleRight},
                                    {baBottomLeft, baBottomCentre, baBottomRight}};

// The shortest form of a double needs at most 24 characters, so the buffer is large enough.
// to_chars writes no terminating zero, hence the append up to its end pointer.
void appendNumber(std::string& key, double value) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  key.append(text, end);
}

void appendInt(std::string& key, std::int64_t value) {
  char text[24];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  key.append(text, end);
}

}  // namespace

void anchorPicker(AppState& app, BoxAnchor& anchor) {
  UiContext& ui = *app.ui;
  const double s = ui.scale;
  const Theme& theme = ui.theme;
  for (const auto& cells : kCells) {
    row(ui, 20 * s, {22 * s, 22 * s, 22 * s});
    for (const BoxAnchor cell : cells) {
      const WidgetId id = widgetIdNum(ui, "anchor", cell);
      const UiRect rect = nextRect(ui, 18 * s, 18 * s);
      const Interaction hit = interact(ui, id, rect);
      // Done before the fill is chosen, so the clicked cell already shows the accent colour.
      if (hit.clicked) anchor = cell;
      // The field colour is slot 11 of the theme, white in both themes.
      const Color fill = cell == anchor ? theme.accentColor
                         : hit.hovered  ? theme.hoverFill
                                        : theme.onAccentTextColor;
      fillRoundRect(*ui.renderer, rect, 3 * s, fill);
      strokeRoundRect(*ui.renderer, rect, 3 * s, 1, theme.borderColor);
    }
    endRow(ui);
  }
}

void writeSelectionKey(const AppState& app, std::string& key) {
  // Must come before selectionBounds, whose argument dereferences the document.
  if (!app.doc) {
    key.clear();
    return;
  }
  writeSelectionKey(app, selectionBounds(*app.doc), key);
}

void writeSelectionKey(const AppState& app, const Rect& box, std::string& key) {
  key.clear();
  if (!app.doc) return;
  const Document& doc = *app.doc;
  for (const DocObjectPtr& object : doc.objects) {
    if (!object->selected) continue;
    appendInt(key, object->id);
    key += ',';
  }
  // A minimum above its maximum means no box, while a box of zero width or height still counts.
  // Objects 3 and 7 with a box from (10, 20) to (40, 25) give "3,7,10,20,30,5".
  const bool present = box.minX <= box.maxX && box.minY <= box.maxY;
  appendNumber(key, present ? box.minX : 0);
  key += ',';
  appendNumber(key, present ? box.minY : 0);
  key += ',';
  appendNumber(key, present ? box.maxX - box.minX : 0);
  key += ',';
  appendNumber(key, present ? box.maxY - box.minY : 0);
}

std::string selectionKey(const AppState& app) {
  std::string key;
  writeSelectionKey(app, key);
  return key;
}

}  // namespace torlen
