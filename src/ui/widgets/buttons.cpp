/*
 * Draws push buttons, icon-only buttons and a progress bar into the current frame, and hands
 * clicks back as return values. A call to button measures the label, asks the layout for a
 * rectangle and passes it to buttonAt; toolButtonAt goes there directly with an empty label.
 * buttonAt takes the interaction first and picks the colours from it, so drawing reflects this
 * frame's input. The sizing in button and the wrapping in buttonAt rely on the same margins and
 * have to change together.
 */
#include "ui/widgets/buttons.h"

#include <algorithm>
#include <string>
#include <vector>

#include "ui/widgets/text.h"
#include "ui/widgets/trail.h"

namespace torlen {

namespace {

struct ButtonLook {
  Color fill, border, ink;
};

// The order of the tests is the priority: disabled beats held and selected, which beat hovered. A
// kind that matches none of the tests ends in the danger look.
ButtonLook buttonLook(const Theme& t, ButtonKind kind, bool hovered, bool held, bool selected,
                      bool disabled) {
  if (kind == bkFlat) {
    if (disabled)
      return {selected ? t.selectedFill : transparentColor,
              selected ? t.borderColor : transparentColor, t.disabledTextColor};
    if (held || selected)
      return {t.selectedFill, selected ? t.borderColor : transparentColor, t.textColor};
    return {hovered ? t.hoverFill : transparentColor, transparentColor, t.textColor};
  }
  if (disabled) return {t.disabledFill, t.borderColor, t.disabledTextColor};
  if (kind == bkNormal) {
    if (held || selected)
      return {t.selectedFill, hovered ? t.borderHoverColor : t.borderColor, t.textColor};
    if (hovered) return {t.hoverFill, t.borderHoverColor, t.textColor};
    return {t.buttonFill, t.borderColor, t.textColor};
  }
  if (kind == bkPrimary) {
    const Color f = held ? t.accentPressedColor : hovered ? t.accentHoverColor : t.accentColor;
    return {f, f, t.onAccentTextColor};
  }
  const Color f = held      ? darken(t.dangerColor, 0.15)
                  : hovered ? lighten(t.dangerColor, 0.1)
                            : t.dangerColor;
  return {f, f, whiteColor};
}

double regularLineHeight(const UiContext& ctx) {
  return fontLineHeight(*ctx.regularAtlas, textPx(ctx));
}

// An icon-only button has an empty label, so its entry carries the icon's name instead.
void recordButtonTrail(std::string_view label, Icon icon) {
  std::string entry = "Button: ";
  entry += label.empty() ? iconName(icon) : label;
  recordTrail(entry);
}

}  // namespace

bool buttonAt(UiContext& ctx, WidgetId id, std::string_view label, const UiRect& rect,
              ButtonKind kind, Icon icon, bool disabled, bool selected) {
  const double s = ctx.scale;
  Interaction in;
  if (disabled) {
    // No interaction, but hot under a free pointer, so that a tooltip after it can show.
    if (ctx.activeId == 0 && hovering(ctx, rect)) setHot(ctx, id);
    // Set by hand because interact is not called on this path.
    ctx.lastRect = rect;
    ctx.lastId = id;
  } else {
    in = interact(ctx, id, rect, 1);
  }
  if (kind > bkDanger) kind = bkDanger;
  if (kind != bkNormal && kind != bkFlat) selected = false;
  const ButtonLook look = buttonLook(ctx.theme, kind, in.hovered, in.held, selected, disabled);
  Renderer2D& r = *ctx.renderer;
  // Input has been handled by now, so a button outside the clip can still return its click and
  // report its label. It skips measuring and drawing and is not added to shownButtons.
  if (outsideClip(r, rect, 1)) {  // nothing of it would show
    if (!disabled && in.hovered) ctx.cursor = curArrow;
    reportLabel(ctx, label, rect);
    const bool clicked = !disabled && in.clicked;
    if (clicked) recordButtonTrail(label, icon);
    return clicked;
  }
  fillRoundRect(r, rect, cornerRadius(ctx), look.fill);
  if (look.border.a > 0) strokeRoundRect(r, rect, cornerRadius(ctx), 1, look.border);

  const bool hasIcon = icon != icNone;
  const double iconSize = ctx.theme.iconSize * s;
  const double iconBlock = hasIcon ? iconSize + (label.empty() ? 0 : 4 * s) : 0;
  double textW = 0;
  std::string_view shown = label;
  std::string cut;
  std::vector<std::string> lines;
  if (!label.empty()) {
    textW = textWidth(ctx, label, 0, false);
    // Takes off 8 units of padding, the icon and its gap: at scale 1 a button 100 wide with a 16
    // wide icon has 100 - 8 - 20 = 72 left for text.
    double room = rect.w - 8 * s - (hasIcon ? iconSize + 4 * s : 0);
    if (textW > room) {
      room = std::max(room, 0.0);
      lines = wrapText(ctx, label, room, 0);
      const double lh = regularLineHeight(ctx);
      // Wrapped text is kept only if it has several lines and they fit the height with 4 units
      // spare, so three lines of 16 need 52. Otherwise lines is emptied, which sends the drawing
      // below to the single shortened line.
      if (lines.size() > 1 && static_cast<double>(lines.size()) * lh + 4 * s <= rect.h) {
        textW = 0;
        for (const std::string& l : lines) textW = std::max(textW, textWidth(ctx, l, 0, false));
      } else {
        lines.clear();
        cut = ellipsize(ctx, label, room, 0);
        shown = cut;
        textW = textWidth(ctx, shown, 0, false);
      }
    }
  }
  // Icon and text are centred as one block: in a width of 100, text of 40 and an icon block of 20
  // put the icon at 20 and the text at 40.
  double left = rect.x + (rect.w - (textW + iconBlock)) / 2;
  if (hasIcon) {
    drawIcon(r, icon, UiRect{left, rect.y + (rect.h - iconSize) / 2, iconSize, iconSize}, look.ink,
             1);
    left += iconSize + 4 * s;
  }
  if (!lines.empty()) {
    const double lh = regularLineHeight(ctx);
    const double top = rect.y + (rect.h - static_cast<double>(lines.size()) * lh) / 2;
    for (std::size_t i = 0; i < lines.size(); ++i)
      drawUiText(ctx, lines[i], UiRect{left, top + static_cast<double>(i) * lh, textW, lh},
                 look.ink, 0.5, 0, false);
  } else if (!shown.empty()) {
    drawUiText(ctx, shown, UiRect{left, rect.y, rect.w - (left - rect.x), rect.h}, look.ink, 0, 0,
               false);
  }
  if (ctx.collectButtons)
    ctx.shownButtons.push_back({std::string(label), rect, !cut.empty(), !disabled});
  if (!disabled && in.hovered) ctx.cursor = curArrow;
  reportLabel(ctx, label, rect);
  const bool clicked = !disabled && in.clicked;
  if (clicked) recordButtonTrail(label, icon);
  return clicked;
}

bool button(UiContext& ctx, std::string_view label, ButtonKind kind, Icon icon, double width,
            bool disabled) {
  const double s = ctx.scale;
  const WidgetId id = widgetId(ctx, label);
  const bool hasIcon = icon != icNone;
  const double labelW = label.empty() ? 0 : textWidth(ctx, label, 0, false);
  const double natural = labelW + 24 * s + (hasIcon ? 22 * s : 0);
  const LayoutArea& area = currentArea(ctx);
  const bool inRow = area.inRow, stacked = area.stacked;
  const double areaW = area.w;
  double w = width;
  // The negated test also makes a width that is not a number automatic. In a row, 0 leaves the
  // width to the layout.
  if (!(w > 0)) w = inRow ? 0 : std::min(natural, std::max(availableWidth(ctx), 40 * s));
  double h = rowPx(ctx);
  if (!label.empty()) {
    noteCellWidth(ctx, natural - 16 * s);
    if (!inRow || stacked) {
      // The same margins as in buttonAt, so the line count matches the wrapping there. The height
      // gets 8 units on top of the lines, more than the 4 buttonAt asks for.
      const double room =
          (inRow ? areaW : w) - 8 * s - (hasIcon ? ctx.theme.iconSize * s + 4 * s : 0);
      if (labelW > room) {
        const std::size_t n = wrapText(ctx, label, std::max(room, 0.0), 0).size();
        if (n > 1) h = std::max(h, static_cast<double>(n) * regularLineHeight(ctx) + 8 * s);
      }
    }
  }
  return buttonAt(ctx, id, label, nextRect(ctx, h, w), kind, icon, disabled, false);
}

bool toolButtonAt(UiContext& ctx, WidgetId id, Icon icon, const UiRect& rect,
                  std::string_view tooltip, bool selected, bool disabled) {
  const bool clicked = buttonAt(ctx, id, "", rect, bkFlat, icon, disabled, selected);
  // Has to follow buttonAt directly, while that button is still the last widget.
  if (!tooltip.empty()) tooltipLast(ctx, tooltip);
  return clicked;
}

void progressBar(UiContext& ctx, double fraction, std::string_view caption) {
  const double s = ctx.scale;
  const UiRect rect = nextRect(ctx, 16 * s, 0);
  ctx.lastRect = rect;
  Renderer2D& r = *ctx.renderer;
  fillRoundRect(r, rect, 3 * s, ctx.theme.trackColor);
  // A fraction that is not a number passes through clamp, fails the test below and leaves the bar
  // unfilled.
  const double f = std::clamp(fraction, 0.0, 1.0);
  if (f > 0)
    fillRoundRect(r, UiRect{rect.x, rect.y, rect.w * f, rect.h}, 3 * s, ctx.theme.accentColor);
  strokeRoundRect(r, rect, 3 * s, 1, ctx.theme.borderColor);
  if (caption.empty()) return;
  const double size = smallTextPx(ctx);
  if (textWidth(ctx, caption, size, false) <= rect.w - 10 * s) {
    drawUiText(ctx, caption, rect, ctx.theme.textColor, 0.5, size, false);
    return;
  }
  drawUiText(ctx, ellipsize(ctx, caption, rect.w - 10 * s, size), rect, ctx.theme.textColor, 0.5,
             size, false);
}

}  // namespace torlen
