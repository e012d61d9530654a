/*
 * Draws a drop-down list and its scroll bar, handling one frame's input in the same call that
 * paints it. comboRow puts a label before comboBox, which takes a layout cell and hands it to
 * comboBoxAt, where the field, the open list and the choice are dealt with. A choice is written
 * straight to the caller's index. Between frames the list's position lives in a ScrollState found
 * by the widget id, which opening, the wheel and comboScrollBar change in turn. The overlay has to
 * be begun before the list is painted and closed after the bar.
 */
#include "ui/widgets/combos/combo_box.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "ui/widgets/icons/icons.h"
#include "ui/widgets/text.h"
#include "ui/widgets/text_field.h"
#include "ui/widgets/trail.h"
#include "ui/widgets/widget_ids.h"

namespace torlen {

namespace {

constexpr int kComboShownRows = 12;
constexpr int kScrollBarMetric = 11;  // the theme's scroll bar width

// The list's rectangle: under the field, or above it when it would pass the window's bottom,
// and then never above 2 x scale from the top.
UiRect comboListRect(const UiContext& ctx, const UiRect& field, double w, double h) {
  const double s = ctx.scale;
  double y = field.y + field.h + 2 * s;
  // At scale 1, with a window 600 high, a field at y 560 of height 24 and a list 104 high, the
  // list below would end at 586 + 104 = 690, so y becomes 560 - 104 - 2 = 454.
  if (y + h > static_cast<double>(ctx.windowHeight)) y = std::max(2 * s, field.y - h - 2 * s);
  return UiRect{field.x, y, w, h};
}

}  // namespace

void comboScrollBar(UiContext& ctx, WidgetId id, ScrollState& scroll, const UiRect& track,
                    double content) {
  const double s = ctx.scale;
  const double trackH = track.h;
  // An empty or unmeasured list (content 0 or NaN) shows a full thumb at the top.
  const bool measured = content > 0 && std::isfinite(content);
  const double maxScroll = measured && content - trackH > 0 ? content - trackH : 0;
  // A track of 200 over content of 800 gives a maxScroll of 600 and a thumb of 200 / 800 * 200 =
  // 50. The floor of 20 x scale keeps the thumb of a very long list big enough to grab.
  const double thumbH =
      measured ? std::min(trackH, std::max(20 * s, trackH / content * trackH)) : trackH;
  if (!(scroll.offset >= 0)) scroll.offset = 0;  // also NaN
  scroll.offset = std::min(scroll.offset, maxScroll);
  const double fraction = maxScroll > 0 ? scroll.offset / maxScroll : 0;
  const UiRect thumb{track.x + 2 * s, track.y + (trackH - thumbH) * fraction, track.w - 4 * s,
                     thumbH};
  const WidgetId thumbId = widgetIdNum(ctx, "cmbbar", static_cast<std::int64_t>(id & 0x7FFFFFFF));
  const Interaction in = interact(ctx, thumbId, thumb, 1);
  // The drag is measured from where it began, not from the last frame, so rounding does not add up
  // and moving the mouse back restores the offset.
  if (in.pressed) {
    scroll.dragging = true;
    scroll.dragStartY = ctx.mouse.y;
    scroll.dragStartOffset = scroll.offset;
  }
  if (!ctx.buttonsHeld[kLeftButton]) scroll.dragging = false;
  // Mouse travel is scaled from the thumb's free way to the content: with 150 free and a maxScroll
  // of 600, 15 pixels scroll by 60. The floor of 1 avoids dividing by zero when the thumb fills
  // the track. The thumb was placed before this step, so it follows in the next frame.
  if (in.held && scroll.dragging)
    scroll.offset =
        std::clamp((ctx.mouse.y - scroll.dragStartY) / std::max(trackH - thumbH, 1.0) * maxScroll +
                       scroll.dragStartOffset,
                   0.0, maxScroll);
  Renderer2D& r = *ctx.renderer;
  const Theme& t = ctx.theme;
  fillRect(r, track, t.trackColor);
  fillRoundRect(r, thumb, track.w / 2 - 2 * s,
                in.held || in.hovered ? t.thumbHoverColor : t.thumbColor);
}

bool comboBoxAt(UiContext& ctx, WidgetId id, std::int64_t& index,
                const std::vector<std::string>& items, int count, const UiRect& rect,
                bool disabled) {
  const double s = ctx.scale;
  const Theme& t = ctx.theme;
  Renderer2D& r = *ctx.renderer;
  // A count beyond the items would read past them.
  const std::int64_t n =
      std::clamp<std::int64_t>(count, 0, static_cast<std::int64_t>(items.size()));
  const Interaction field = disabled ? Interaction{} : interact(ctx, id, rect, 1);
  drawFieldFrame(ctx, rect, field.hovered, isPopupOpen(ctx, id), disabled);

  const bool valid = 0 <= index && index < n;
  const std::string_view full =
      valid ? std::string_view(items[static_cast<std::size_t>(index)]) : std::string_view();
  // The 30 is 6 before the text and 24 after it: 20 for the chevron with its margin and 4 of gap.
  const UiRect textRect{rect.x + 6 * s, rect.y, rect.w - 30 * s, rect.h};
  const Color textColour = disabled ? t.disabledTextColor : t.textColor;
  const double fullWidth = textWidth(ctx, full, 0, false);
  const bool cut = fullWidth > textRect.w;
  if (cut) {
    // Kept from call to call, so a steady frame allocates nothing here.
    thread_local std::string shown;
    ellipsizeInto(ctx, full, textRect.w, 0, shown);
    drawUiText(ctx, shown, textRect, textColour, 0, 0, false);
  } else
    drawTextAlignedWidth(r, *ctx.regularAtlas, full, textRect, textPx(ctx), textColour, 0,
                         fullWidth);
  if (cut && !isPopupOpen(ctx, id)) tooltipRegion(ctx, full, rect);
  const double side = 16 * s;
  drawIcon(r, icChevronDown,
           UiRect{rect.x + rect.w - side - 4 * s, rect.y + (rect.h - side) / 2, side, side},
           t.dimTextColor, 1);

  // Remembered so that the list is scrolled to the current item in the opening frame alone; later
  // frames keep the user's scrolling.
  bool opened = false;
  if (field.clicked) {
    if (isPopupOpen(ctx, id)) {
      closePopup(ctx);
    } else {
      openPopup(ctx, id, rect);
      opened = true;
    }
  }

  bool changed = false;
  if (isPopupOpen(ctx, id)) {
    const double rowH = boxPx(ctx);
    const std::int64_t shownRows = std::min<std::int64_t>(n, kComboShownRows);
    const double barW = n > kComboShownRows ? themeMetric(t, kScrollBarMetric) * s : 0;
    const double h = static_cast<double>(shownRows) * rowH + 8 * s;
    const double maxScroll =
        static_cast<double>(std::max<std::int64_t>(n - kComboShownRows, 0)) * rowH;
    const UiRect popup = comboListRect(ctx, rect, std::max(rect.w, 120 * s), h);
    setPopupRect(ctx, popup);
    const int layer = beginOverlay(ctx, popup);
    const double radius = cornerRadius(ctx);
    drawShadow(r, popup, radius, 10 * s, withAlpha(t.shadowColor, 0.18));
    fillRoundRect(r, popup, radius, t.popupFill);
    strokeRoundRect(r, popup, radius, 1, t.popupBorderColor);

    ScrollState& scroll = *scrollState(ctx, id);
    // Puts the item in the middle of the 12 rows: with rows of 20 and index 10 of 30, the offset
    // is 200 - 110 = 90, so the row spans 110 to 130 of 240.
    if (opened && index >= 0)
      scroll.offset = std::clamp(static_cast<double>(index) * rowH - 5.5 * rowH, 0.0, maxScroll);
    // The items may have become fewer since the last frame. NaN is replaced first because
    // std::clamp would pass it through.
    scroll.offset = std::clamp(std::isfinite(scroll.offset) ? scroll.offset : 0, 0.0, maxScroll);
    pushClip(r, UiRect{popup.x + 1, popup.y + 1, popup.w - 2, popup.h - 2});
    if (n > kComboShownRows) {
      const double d = wheelScroll(ctx, id, popup, 2 * rowH, 2 * s + barW);
      scroll.offset = std::clamp(scroll.offset - d, 0.0, maxScroll);
    }
    // Only the rows overlapping the popup are visited.
    const double top = popup.y + 4 * s - scroll.offset;
    // Rounded down to include a row that is partly scrolled out: at scale 1, an offset of 100 with
    // rows of 20 gives (100 - 4) / 20 = 4.8, so row 4 comes first.
    const auto first = static_cast<std::int64_t>(std::max(0.0, std::floor((popup.y - top) / rowH)));
    for (std::int64_t i = first; i < n; ++i) {
      const double y = top + static_cast<double>(i) * rowH;
      if (y >= popup.y + popup.h) break;
      if (y + rowH <= popup.y) continue;
      const UiRect row{popup.x + 3 * s, y, popup.w - 6 * s - barW, rowH};
      const Interaction in = interact(ctx, widgetIdNum(ctx, "cmbitem", i), row, 1);
      if (in.hovered) fillRoundRect(r, row, 3 * s, t.hoverFill);
      if (i == index) fillRoundRect(r, row, 3 * s, t.selectionFill);
      const std::string& text = items[static_cast<std::size_t>(i)];
      drawUiText(ctx, text, UiRect{row.x + 6 * s, y, row.w - 8 * s, rowH}, t.textColor, 0, 0,
                 false);
      if (in.clicked) {
        // Clicking the item already chosen closes the list without reporting a change.
        if (i != index) {
          index = i;
          changed = true;
          announce("List: " + text);
        }
        // The loop is not left here, so the remaining rows are still painted and popClip and
        // closeOverlay still match their opening calls.
        closePopup(ctx);
      }
    }
    popClip(r);
    if (n > kComboShownRows)
      comboScrollBar(ctx, id, scroll,
                     UiRect{popup.x + popup.w - barW - 2 * s, popup.y + 4 * s, barW, h - 8 * s},
                     static_cast<double>(n) * rowH);
    closeOverlay(ctx, layer);
  }
  // What follows (a row's field rectangle, tooltipLast) refers to the field, not to a row.
  ctx.lastRect = rect;
  ctx.lastId = id;
  return changed;
}

bool comboBox(UiContext& ctx, std::string_view label, std::int64_t& index,
              const std::vector<std::string>& items, int count, double width, bool disabled) {
  const UiRect rect = nextRect(ctx, rowPx(ctx), width);
  return comboBoxAt(ctx, joinedWidgetId(ctx, "cmb", label), index, items, count, rect, disabled);
}

bool comboRow(UiContext& ctx, std::string_view label, std::int64_t& index,
              const std::vector<std::string>& items, int count, double labelWidth, bool disabled) {
  row(ctx, rowPx(ctx), {labelWidth > 0 ? labelWidth : 110 * ctx.scale, -1});
  // Qualified because the parameter named label hides the function.
  torlen::label(ctx, label, 0, 0, disabled, false, {});
  const bool changed = comboBox(ctx, label, index, items, count, 0, disabled);
  // comboBoxAt leaves the field's rectangle in lastRect, so it is read before another widget can
  // replace it.
  const UiRect rect = ctx.lastRect;
  if (const auto it = ctx.fieldRects.find(label); it != ctx.fieldRects.end())
    it->second = rect;
  else
    ctx.fieldRects.emplace(std::string(label), rect);
  reportLabel(ctx, label, rect);
  endRow(ctx);
  return changed;
}

}  // namespace torlen
