/*
 * Draws collapsible section headers, busy bars, tree toggles and back buttons. Each call finds its
 * rectangle, handles input where it takes any, and draws at once; whether something is open is
 * kept in the caller's bool, not here. Ids join a fixed prefix with the label, so a section and a
 * tree toggle of the same name stay apart.
 */
#include "ui/widgets/forms/section.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "ui/widgets/buttons.h"
#include "ui/widgets/text.h"
#include "ui/widgets/widget_ids.h"

namespace torlen {

bool section(UiContext& ctx, std::string_view title, bool& open, Icon icon, bool clickable) {
  const double s = ctx.scale;
  const Theme& t = ctx.theme;
  const WidgetId id = joinedWidgetId(ctx, "sec", title);
  bool hasIcon = icon != icNone;
  // Leaves out 24 s for the chevron, 20 s for the icon if there is one, and 6 s at the right edge:
  // at scale 1, a width of 200 with an icon leaves 150.
  double room = availableWidth(ctx) - 24 * s - (hasIcon ? 20 * s : 0) - 6 * s;
  double size = textPx(ctx);
  double titleW = textWidth(ctx, title, size, true);
  std::vector<std::string> lines;
  // lines stays empty when the title fits. Wrapping aims at 92% of the room, which leaves some
  // slack at the edge.
  if (titleW > room) lines = wrapText(ctx, title, 0.92 * room, size, true);
  // A word too long for a narrow panel's room beside the icon takes the icon's room instead of
  // being cut.
  if (hasIcon && titleW > room) {
    double widest = 0;
    for (const std::string& line : lines)
      widest = std::max(widest, textWidth(ctx, line, size, true));
    if (widest > 0.92 * room) {
      hasIcon = false;
      room += 20 * s;
      // Still too long: the small face.
      if (textWidth(ctx, title, size, true) > room && lines.size() <= 1) {
        size = smallTextPx(ctx);
        titleW = textWidth(ctx, title, size, true);
      }
      // Room and size may both have changed, so the earlier wrapping no longer holds; a title that
      // now fits goes back to the single-line path.
      lines = titleW > room ? wrapText(ctx, title, 0.92 * room, size, true)
                            : std::vector<std::string>{};
    }
  }
  const bool several = lines.size() > 1;
  const double lineH = fontLineHeight(*ctx.regularAtlas, size);
  // Several lines get 4 s above and below: three lines of 18 at scale 1 make 62 instead of the
  // usual 26.
  const double h = several ? static_cast<double>(lines.size()) * lineH + 8 * s : 26 * s;
  const UiRect rect = nextRect(ctx, h, 0);
  const Interaction in = interact(ctx, id, rect, 1);
  // Toggled before drawing, so the chevron, the gap below and the returned state all follow the
  // click in the same frame.
  if (in.clicked && clickable) open = !open;

  Renderer2D& r = *ctx.renderer;
  fillRoundRect(r, rect, 3 * s, in.hovered ? darken(t.titleBarFill, 0.04) : t.titleBarFill);
  // With several lines the icons are centred on the first line, not on the whole header.
  const double iconY =
      several ? rect.y + 4 * s + (lineH - 16 * s) / 2 : rect.y + (rect.h - 16 * s) / 2;
  drawIcon(r, open ? icChevronDown : icChevronRight, UiRect{rect.x + 4 * s, iconY, 16 * s, 16 * s},
           t.dimTextColor, 1);
  double textX = rect.x + 24 * s;
  if (hasIcon) {
    drawIcon(r, icon, UiRect{textX, iconY, 16 * s, 16 * s}, t.accentColor, 1);
    textX += 20 * s;
  }
  const double textW = rect.x + rect.w - textX;
  if (!several) {
    drawTextAlignedWidth(r, *ctx.boldAtlas, title, UiRect{textX, rect.y, textW, rect.h}, size,
                         t.titleTextColor, 0, titleW);
  } else {
    for (std::size_t i = 0; i < lines.size(); ++i)
      drawUiText(ctx, lines[i],
                 UiRect{textX, rect.y + 4 * s + static_cast<double>(i) * lineH, textW, lineH},
                 t.titleTextColor, 0, size, true);
  }
  reportLabel(ctx, title, rect);
  if (open) space(ctx, 2 * s);
  return open;
}

void space4(UiContext& ctx) { space(ctx, 4 * ctx.scale); }

void busyBar(UiContext& ctx, std::string_view caption) {
  const UiRect rect = nextRect(ctx, 16 * ctx.scale, 0);
  // The last widget, hot under a free pointer, so that a tooltip after it shows.
  const WidgetId id = joinedWidgetId(ctx, "busy", caption);
  // The bar takes no clicks, so it is made hot by hand, and only while no other widget is active,
  // so as not to disturb a drag.
  if (ctx.activeId == 0 && hovering(ctx, rect)) setHot(ctx, id);
  ctx.lastRect = rect;
  ctx.lastId = id;
  busyBarAt(ctx, rect);
  if (!caption.empty())
    drawUiText(ctx, caption, rect, ctx.theme.textColor, 0.5, smallTextPx(ctx), false);
}

void busyBarAt(UiContext& ctx, const UiRect& rect) {
  const double s = ctx.scale;
  const Theme& t = ctx.theme;
  Renderer2D& r = *ctx.renderer;
  fillRoundRect(r, rect, 3 * s, t.trackColor);
  // The block makes 0.6 passes a second, one in about 1.7 s. On a track 100 wide at x 0, g is 28
  // and start runs from -28 to 100; halfway, the block covers 36 to 64.
  const double turns = 0.6 * ctx.time;
  const double phase = turns - std::floor(turns);
  const double g = 0.28 * rect.w;
  const double start = rect.x - g + (rect.w + g) * phase;
  // Cuts the block to the track. It is fully outside at both ends of a pass, so the jump back to
  // the start is not seen.
  const double left = std::max(rect.x, start), right = std::min(rect.x + rect.w, start + g);
  if (right > left)
    fillRoundRect(r, UiRect{left, rect.y, right - left, rect.h}, 3 * s,
                  withAlpha(t.accentColor, 0.7));
  strokeRoundRect(r, rect, 3 * s, 1, t.borderColor);
  ctx.needsFrame = true;  // moves at the display's rate, not the idle loop's
}

// The label serves only for the id and is not drawn. Returns whether it was clicked, not the state
// as section does.
bool treeToggle(UiContext& ctx, std::string_view label, bool& expanded, const UiRect& rect) {
  const Interaction in = interact(ctx, joinedWidgetId(ctx, "tree", label), rect, 1);
  if (in.clicked) expanded = !expanded;
  drawIcon(*ctx.renderer, expanded ? icChevronDown : icChevronRight, rect, ctx.theme.dimTextColor,
           1);
  return in.clicked;
}

bool backButton(UiContext& ctx, std::string_view label) {
  // 44 s is the width without a label; the measured text is added to it.
  const double w = 44 * ctx.scale + (label.empty() ? 0 : textWidth(ctx, label, 0, false));
  const UiRect rect = nextRect(ctx, rowPx(ctx), w);
  return buttonAt(ctx, joinedWidgetId(ctx, "back", label), label, rect, bkFlat, icChevronLeft,
                  false, false);
}

// bold comes before size here but after it in drawUiText. Swapped arguments would still compile,
// as bool and double convert to each other.
void drawThemedText(UiContext& ctx, std::string_view text, const UiRect& rect, double align,
                    bool dimmed, bool bold, double size) {
  drawUiText(ctx, text, rect, dimmed ? ctx.theme.dimTextColor : ctx.theme.textColor, align, size,
             bold);
}

}  // namespace torlen
