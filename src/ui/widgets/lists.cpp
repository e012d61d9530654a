/*
 * Draws list rows and radio choices anew each frame. Each call takes its rectangle from the
 * layout, asks for the mouse interaction, draws itself from that answer and returns what happened,
 * all in one pass. The functions keep no state of their own: the selection belongs to the caller,
 * who passes it in as a flag for a row and as a variable by reference for a choice.
 */
#include "ui/widgets/lists.h"

#include <string>
#include <vector>

#include "ui/widgets/text.h"
#include "ui/widgets/trail.h"
#include "ui/widgets/widget_ids.h"

namespace torlen {

namespace {

// Where a row's text starts: after the margin, the indent and the icon with its gap.
double rowTextLeft(const UiContext& ctx, Icon icon, double indent, const UiRect& r) {
  const double s = ctx.scale;
  return r.x + 6 * s + indent + (icon != icNone ? 6 * s + 16 * s : 0);
}

}  // namespace

ListItemResult listItem(UiContext& ctx, std::string_view label, std::string_view text,
                        bool selected, Icon icon, double indent, Color iconColor, double height) {
  const double s = ctx.scale;
  const WidgetId id = joinedWidgetId(ctx, "li", label);
  const double h = height > 0 ? height : boxPx(ctx);
  // The row takes its place in the layout before the clip test below, so a row scrolled out of
  // sight still pushes the following rows down.
  const UiRect r = nextRect(ctx, h, 0);
  const Interaction in = interact(ctx, id, r, 1);
  if (ctx.collectLabels) {
    std::string key = "list:";
    key += text;
    ctx.labelTexts[key] = r;
  }
  Renderer2D& renderer = *ctx.renderer;
  // Double and right clicks come from this frame's button state and need the mouse over the row,
  // while a plain click comes from interact. The result is complete before the clip test, so both
  // returns report the same.
  const bool over = hovering(ctx, r);
  const ListItemResult result{in.clicked, over && ctx.doubleClicked[kLeftButton],
                              over && ctx.buttonsPressed[kRightButton]};
  // A row wholly outside the clip draws nothing; its tooltip region is still kept while the
  // mouse is on it or the region is its own.
  if (outsideClip(renderer, r, 1)) {
    // The cheap mouse test comes first, so a hidden row's text is measured only when its tooltip
    // could matter. The limit is the same as room below.
    if (tooltipRegionActs(ctx, r) &&
        textWidth(ctx, text, 0, false) > r.x + r.w - rowTextLeft(ctx, icon, indent, r) - 4 * s)
      tooltipRegion(ctx, text, r);
    return result;
  }
  if (selected)
    fillRoundRect(renderer, r, 3 * s, ctx.theme.selectionFill);
  else if (in.hovered)
    fillRoundRect(renderer, r, 3 * s, ctx.theme.hoverFill);
  const double x = rowTextLeft(ctx, icon, indent, r);
  if (icon != icNone) {
    const double side = 16 * s, iconX = r.x + 6 * s + indent;
    drawIcon(renderer, icon, UiRect{iconX, r.y + (r.h - side) / 2, side, side},
             iconColor.a > 0 ? iconColor : ctx.theme.dimTextColor, 1);
  }
  // At scale 1, a row 200 wide with an icon and no indent starts its text 28 in (6 margin, 16
  // icon, 6 gap) and keeps 4 free at the right, which leaves 168 for the text.
  const double room = r.x + r.w - x - 4 * s;
  const UiRect textRect{x, r.y, r.x + r.w - x, r.h};
  if (textWidth(ctx, text, 0, false) <= room) {
    drawUiText(ctx, text, textRect, ctx.theme.textColor, 0, 0, false);
  } else {
    drawUiText(ctx, ellipsize(ctx, text, room, 0), textRect, ctx.theme.textColor, 0, 0, false);
    tooltipRegion(ctx, text, r);
  }
  return result;
}

bool choice(UiContext& ctx, std::string_view label, std::int64_t& variable, std::int64_t value,
            bool disabled) {
  const double s = ctx.scale;
  const WidgetId id = joinedWidgetId(ctx, "rad", label, &value);
  const double radius = 8 * s, textLeft = 23 * s;
  const double lh = fontLineHeight(*ctx.regularAtlas, textPx(ctx));
  const LayoutArea& area = currentArea(ctx);
  const bool inRow = area.inRow, stacked = area.stacked;
  double labelW = 0;
  if (!label.empty()) {
    labelW = textWidth(ctx, label, 0, false);
    if (inRow) noteCellWidth(ctx, labelW + textLeft);
  }
  double h = boxPx(ctx);
  std::vector<std::string> lines;
  // In a row that is not stacked, the label stays on one line whatever its width. Elsewhere it
  // wraps, and this must be settled before nextRect because the line count sets the height. A wrap
  // that yields a single line is discarded, so the plain one-line drawing below handles it.
  if (!inRow || stacked) {
    const double room = availableWidth(ctx) - textLeft;
    if (labelW > room) {
      lines = wrapText(ctx, label, room, 0);
      if (lines.size() > 1)
        h = static_cast<double>(lines.size()) * lh + 4 * s;
      else
        lines.clear();
    }
  }
  const UiRect r = nextRect(ctx, h, 0);
  Interaction in;
  if (!disabled) in = interact(ctx, id, r, 1);
  const double cx = r.x + radius;
  // With a wrapped label the circle lines up with the first line, not with the middle of the
  // block. At scale 1 and a line height of 20, two lines make a box 44 high with the circle's
  // centre 12 below its top.
  const double cy = lines.empty() ? r.y + r.h / 2 : r.y + (4 * s + lh) / 2;
  const Theme& t = ctx.theme;
  Renderer2D& renderer = *ctx.renderer;
  if (variable != value) {
    fillCircle(renderer, cx, cy, radius, disabled ? t.disabledFill : t.buttonFill);
    strokeCircle(renderer, cx, cy, radius - 0.5, 1,
                 in.hovered ? t.borderHoverColor : t.borderColor);
  } else {
    const Color fill = disabled     ? t.disabledTextColor
                       : in.held    ? t.accentPressedColor
                       : in.hovered ? t.accentHoverColor
                                    : t.accentColor;
    fillCircle(renderer, cx, cy, radius, fill);
    fillCircle(renderer, cx, cy, 0.2 * 16 * s, whiteColor);
  }
  const Color ink = disabled ? t.disabledTextColor : t.textColor;
  if (lines.empty()) {
    drawUiText(ctx, label, UiRect{r.x + textLeft, r.y, r.w - textLeft, r.h}, ink, 0, 0, false);
  } else {
    double baseline = r.y + 3 * s + fontAscent(*ctx.regularAtlas, textPx(ctx));
    for (const std::string& line : lines) {
      drawUiTextAt(ctx, line, r.x + textLeft, baseline, ink, 0, false);
      baseline += lh;
    }
  }
  reportLabel(ctx, label, r);
  // Clicking the option that is already chosen reports nothing. The write comes after the drawing,
  // so in the frame of the click this option is still drawn as not chosen, while options called
  // later already compare with the new value.
  if (!in.clicked || variable == value) return false;
  variable = value;
  std::string entry = "Choice: ";
  entry += label;
  recordTrail(entry);
  return true;
}

}  // namespace torlen
