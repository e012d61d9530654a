/*
 * Draws small form widgets in immediate mode: a call takes its rectangle from the current layout
 * area, reads this frame's pointer state, changes the caller's variable if needed and queues its
 * drawing at once. No widget keeps state here; values stay with the caller, and ids, areas and
 * windows live in UiContext, so the order of calls is the order on screen. In a row, a cell notes
 * its wanted width before nextRect hands out the rectangle. windowFooter works differently: it
 * closes the window's scrolled content and opens a new area that later widget calls fill.
 */
#include "ui/widgets/forms/small_widgets.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "ui/widgets/expression.h"
#include "ui/widgets/forms/number_field.h"
#include "ui/widgets/trail.h"
#include "ui/widgets/widget_ids.h"
#include "ui/widgets/windows.h"

namespace torlen {

namespace {

// 0..1, with NaN at 0.
double clampUnit(double t) { return t > 0 ? std::min(t, 1.0) : 0; }

}  // namespace

// Measures the label first, because the height passed to nextRect depends on whether it wraps. A
// disabled box never calls interact, so in keeps its defaults and the value cannot change.
bool tickBox(UiContext& ctx, std::string_view label, bool& value, bool disabled, bool wrap) {
  const double s = ctx.scale;
  const Theme& t = ctx.theme;
  const LayoutArea& area = currentArea(ctx);
  const bool mayWrap = wrap || !area.inRow || area.stacked;
  const double labelW = label.empty() ? 0 : textWidth(ctx, label, 0, false);
  // Box 16 s plus gap 7 s plus label; the same 23 s is taken off the wrapping room and offsets the
  // text below.
  if (area.inRow && !label.empty()) noteCellWidth(ctx, labelW + 16 * s + 7 * s);
  const double size = textPx(ctx);
  const double lineH = fontLineHeight(*ctx.regularAtlas, size);
  double h = boxPx(ctx);
  std::vector<std::string> lines;
  const double room = availableWidth(ctx) - 23 * s;
  if (mayWrap && labelW > room) {
    lines = wrapText(ctx, label, room, 0);
    // wrapText can return a single line; clearing it sends the label down the one-line path. From
    // here on lines is either empty or holds at least two entries.
    if (lines.size() > 1)
      h = static_cast<double>(lines.size()) * lineH + 4 * s;
    else
      lines.clear();
  }
  const UiRect rect = nextRect(ctx, h, 0);
  Interaction in;
  if (!disabled) in = interact(ctx, joinedWidgetId(ctx, "chk", label), rect, 1);
  // Toggled before drawing, so the new state already shows in the frame of the click.
  if (in.clicked) value = !value;

  Renderer2D& r = *ctx.renderer;
  const double box = 16 * s;
  // A wrapped label keeps the box beside its first line, as if the widget were one line high. With
  // s = 1 and lineH = 18 the box starts (4 + 18 - 16) / 2 = 3 below the top.
  const double boxY =
      lines.empty() ? rect.y + (rect.h - box) / 2 : rect.y + (4 * s + lineH - box) / 2;
  const UiRect boxRect{rect.x, boxY, box, box};
  if (value) {
    const Color fill = disabled     ? t.disabledTextColor
                       : in.held    ? t.accentPressedColor
                       : in.hovered ? t.accentHoverColor
                                    : t.accentColor;
    fillRoundRect(r, boxRect, 3 * s, fill);
    drawIcon(r, icCheck, UiRect{boxRect.x + s, boxRect.y + s, box - 2 * s, box - 2 * s}, whiteColor,
             1);
  } else {
    fillRoundRect(r, boxRect, 3 * s, disabled ? t.disabledFill : t.buttonFill);
    strokeRoundRect(r, boxRect, 3 * s, 1, in.hovered ? t.borderHoverColor : t.borderColor);
  }
  const Color ink = disabled ? t.disabledTextColor : t.textColor;
  if (lines.empty()) {
    drawTextAlignedWidth(r, *ctx.regularAtlas, label,
                         UiRect{rect.x + 23 * s, rect.y, rect.w - 23 * s, rect.h}, size, ink, 0,
                         labelW);
  } else {
    const double ascent = fontAscent(*ctx.regularAtlas, size);
    for (std::size_t i = 0; i < lines.size(); ++i)
      drawUiTextAt(ctx, lines[i], rect.x + 23 * s,
                   rect.y + 3 * s + ascent + static_cast<double>(i) * lineH, ink, size, false);
  }
  reportLabel(ctx, label, rect);
  // A disabled box takes no interaction; what follows (a tooltip region) still refers to it.
  ctx.lastRect = rect;
  if (in.clicked) {
    std::string said = "Tick box: ";
    said += label;
    said += value ? " (on)" : " (off)";
    announce(said);
  }
  return in.clicked;
}

// Maps both ways: while held, the pointer's place on the track becomes a value; then the value
// becomes a place on the track for drawing. A held slider therefore shows its new value in the
// same frame.
bool slider(UiContext& ctx, std::string_view label, double& value, double min, double max,
            double width, bool showValue, int decimals, bool percent) {
  const double s = ctx.scale;
  const Theme& t = ctx.theme;
  const WidgetId id = joinedWidgetId(ctx, "sld", label);
  const double valueW = showValue ? 44 * s : 0;
  if (currentArea(ctx).inRow) noteCellWidth(ctx, 70 * s + valueW);
  const UiRect rect = nextRect(ctx, rowPx(ctx), width);
  const UiRect hit{rect.x, rect.y, rect.w - valueW, rect.h};
  // The track is inset 6 s at both ends to leave room for the knob. With s = 1, a width of 200 and
  // the value shown, it is 200 - 44 - 12 = 144 long.
  const double trackW = rect.w - valueW - 12 * s;
  const UiRect track{rect.x + 6 * s, rect.y + rect.h / 2 - 2 * s, trackW, 4 * s};
  const Interaction in = interact(ctx, id, hit, 1);
  double range = max - min;
  bool changed = false;
  if (in.held) {
    // The divisor is at least 1, so a rectangle too narrow for a track does not divide by zero or
    // by a negative length.
    const double at = clampUnit((ctx.mouse.x - track.x) / std::max(trackW, 1.0));
    // With min 10 and max 20, a quarter of the way along gives 0.25 * 10 + 10 = 12.5. A NaN result
    // is dropped, and changed is set only when the value really differs.
    const double next = clampFieldValue(at * range + min, min, max);
    if (!std::isnan(next) && next != value) {
      value = next;
      changed = true;
    }
  }
  // The negated test also catches NaN. Equal or reversed limits then divide by 1e-12 instead of
  // zero; this comes after the pointer step, which needs the true range.
  if (!(range > 1e-12)) range = 1e-12;
  const double along = clampUnit((value - min) / range);

  Renderer2D& r = *ctx.renderer;
  fillRoundRect(r, track, 2 * s, t.trackColor);
  strokeRoundRect(r, track, 2 * s, 1, t.borderColor);
  if (along > 0)
    fillRoundRect(r, UiRect{track.x, track.y, trackW * along, 4 * s}, 2 * s, t.accentColor);
  const double cx = track.x + trackW * along, cy = rect.y + rect.h / 2;
  const Color knob = in.held      ? t.accentPressedColor
                     : in.hovered ? t.accentHoverColor
                                  : t.buttonFill;
  fillCircle(r, cx, cy, 7 * s, knob);
  strokeCircle(r, cx, cy, 7 * s, 1, in.held || in.hovered ? t.accentColor : t.borderHoverColor);
  if (showValue) {
    // percent shows the place on the track, not the value: 12.5 between 10 and 20 is shown as 25.
    std::string shown = percent ? formatNumber(along * 100, 0) + "%"
                                : formatNumber(value, std::clamp(decimals, 0, 32));
    drawUiText(ctx, shown, UiRect{rect.x + rect.w - valueW, rect.y, valueW, rect.h}, t.textColor, 1,
               0, false);
  }
  return changed;
}

void heading(UiContext& ctx, std::string_view text) {
  const double s = ctx.scale;
  const double size = titleTextPx(ctx);
  const LayoutArea& area = currentArea(ctx);
  const double room = availableWidth(ctx);
  const Color ink = ctx.theme.textColor;
  const double textW = textWidth(ctx, text, size, true);
  UiRect rect;
  if ((area.inRow && !area.stacked) || textW <= room) {
    rect = nextRect(ctx, boxPx(ctx) + 4 * s, 0);
    drawTextAlignedWidth(*ctx.renderer, *ctx.boldAtlas, text, rect, size, ink, 0, textW);
  } else {
    // Wraps in the bold face at the title size, the same face that measured textW. The height
    // never falls below boxPx, and the lines start 2 s down, half of the 4 s added to it.
    const std::vector<std::string> lines = wrapText(ctx, text, 0.9 * room, size, true);
    const double lineH = fontLineHeight(*ctx.boldAtlas, size);
    const double n = static_cast<double>(lines.size());
    rect = nextRect(ctx, std::max(boxPx(ctx), n * lineH) + 4 * s, 0);
    for (std::size_t i = 0; i < lines.size(); ++i)
      drawUiText(ctx, lines[i],
                 UiRect{rect.x, rect.y + 2 * s + static_cast<double>(i) * lineH, rect.w, lineH},
                 ink, 0, size, true);
  }
  reportLabel(ctx, text, rect);
}

void separator(UiContext& ctx) {
  const UiRect rect = nextRect(ctx, 9 * ctx.scale, 0);
  // On a whole pixel row, so that it stays one pixel thick.
  fillRect(*ctx.renderer, UiRect{rect.x, std::floor(rect.y + rect.h / 2), rect.w, 1},
           ctx.theme.lineColor);
}

bool iconButton(UiContext& ctx, Icon icon, std::string_view tooltip, double size, bool on,
                bool disabled, ButtonKind kind) {
  const double side = size > 0 ? size : rowPx(ctx) + 4 * ctx.scale;
  const UiRect rect = nextRect(ctx, side, side);
  char prefix[8] = "icon";
  // The four bytes after "icon" hold numbers up to 9999. to_chars writes no terminating zero, so
  // the view's length comes from end.
  const char* end = std::to_chars(prefix + 4, prefix + sizeof prefix, static_cast<int>(icon)).ptr;
  const WidgetId id = joinedWidgetId(
      ctx, std::string_view(prefix, static_cast<std::size_t>(end - prefix)), tooltip);
  const bool clicked = buttonAt(ctx, id, "", rect, kind, icon, disabled, on);
  // Has to follow buttonAt directly, since the tooltip attaches to the last widget.
  if (!tooltip.empty()) tooltipLast(ctx, tooltip);
  return clicked;
}

std::string iconParagraph(UiContext& ctx, std::string_view text, Icon icon,
                          const std::vector<TextLink>& links) {
  const double s = ctx.scale;
  // Nothing is added above the paragraph.
  nextRect(ctx, 0, 0);
  // Takes back the gap that the empty rectangle brought, so top is where the text begins.
  setCursorY(ctx, cursorY(ctx) - gapPx(ctx));
  const double top = cursorY(ctx);
  // 28 s holds the icon: 5 s margin, 16 s picture, 7 s gap. The matching unindent must come before
  // the icon is drawn, because its x is read from the area's restored left edge.
  indent(ctx, 28 * s);
  std::string target = paragraph(ctx, text, true, smallTextPx(ctx) + 1, links);
  unindent(ctx, 28 * s);
  const Color ink = icon == icWarning ? ctx.theme.dangerColor : ctx.theme.accentColor;
  drawIcon(*ctx.renderer, icon, UiRect{currentArea(ctx).x + 5 * s, top + 3 * s, 16 * s, 16 * s},
           ink, 1);
  return target;
}

void windowFooter(UiContext& ctx, double height) {
  if (ctx.windowStack.empty()) return;
  UiContext::WindowEntry& record = ctx.windowStack.back();
  if (record.footerBegun) return;
  UiWindow& w = *record.window;
  const double gap = gapPx(ctx);
  const double wanted = height > 0 ? height : rowPx(ctx) + 2 * gap;
  // The content's scrolling ends first, so that the footer area does not become part of it.
  endWindowScroll(ctx, record);
  // The larger height wins: with 40 wanted and 64 measured, the strip is 64 high.
  const double footerH = std::max(wanted, w.measuredFooterHeight);
  w.footerHeight = footerH;
  w.footerStamp = ctx.stackedRows;
  // The strip takes the bottom of the window's inner rectangle, the room beginWindow left.
  const double top = w.y + w.height - insetPx(ctx) - footerH;
  if (record.scrolled)
    fillRect(*ctx.renderer, UiRect{record.content.x, top, record.content.w, 1},
             ctx.theme.lineColor);
  // Starts one gap below the strip's top and is shorter by that gap, so it still ends at the
  // strip's bottom. The area and the id pushed next stay open on return, for the footer's widgets.
  beginArea(ctx, UiRect{record.content.x, top + gap, record.content.w, footerH - gap});
  ctx.idStack.push_back(joinedWidgetId(ctx, "winfooter", record.name));
  record.footerBegun = true;
}

}  // namespace torlen
