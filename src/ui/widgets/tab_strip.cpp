#include "ui/widgets/tab_strip.h"

#include <algorithm>

#include "ui/widgets/text.h"

namespace torlen {

bool tabBarAt(UiContext& ctx, std::string_view prefix, std::int64_t& selected,
              std::span<const std::string> labels, std::span<const Icon> icons, const UiRect& rect,
              std::int64_t& pressed, std::vector<UiRect>& tabRects) {
  const double s = ctx.scale;
  const Theme& t = ctx.theme;
  Renderer2D& r = *ctx.renderer;
  pressed = -1;
  tabRects.clear();
  fillRect(r, rect, t.tabBarFill);

  const std::size_t count = labels.size();
  const auto hasIcon = [&](std::size_t j) { return j < icons.size() && icons[j] != icNone; };
  // Kept from call to call, so a steady frame allocates nothing here.
  thread_local std::vector<double> natural;
  const auto measure = [&](double size) {
    natural.assign(count, 0.0);
    double sum = 0;
    for (std::size_t j = 0; j < count; ++j) {
      natural[j] =
          std::max(textWidth(ctx, labels[j], size, false), textWidth(ctx, labels[j], size, true));
      sum += natural[j] + 6 * s;
    }
    return sum;
  };
  double sum = measure(0);
  double withIcons = 0;
  for (std::size_t j = 0; j < count; ++j) withIcons += hasIcon(j) ? 1 : 0;
  const double n = static_cast<double>(count);
  double pad = 26 * s, iconW = 20 * s, textSize = 0;
  // Widths in turn: a wide margin with icons, a narrow one, no icons. While the titles fit the
  // strip together each tab is as wide as its own title, however unequal the titles; then a
  // thinner margin and the small text size; only then do the tabs shrink, each in proportion
  // to its title, and cut their titles.
  bool fits = true;
  if (rect.w < n * 26 * s + sum + withIcons * 20 * s) {
    pad = 14 * s;
    if (rect.w < n * 14 * s + sum + withIcons * 20 * s) iconW = 0;
    if (rect.w < n * 14 * s + sum) {
      pad = 6 * s;
      if (rect.w < n * 6 * s + sum) {
        textSize = smallTextPx(ctx);
        sum = measure(textSize);
        pad = 2 * s;
        fits = rect.w >= n * 2 * s + sum;
      }
    }
  }
  const double shrink = fits ? 1 : rect.w / std::max(n * pad + sum, 1e-9);

  bool changed = false;
  std::string idLabel = "tab";
  idLabel += prefix;
  double x = rect.x;
  for (std::size_t j = 0; j < count; ++j) {
    const std::int64_t index = static_cast<std::int64_t>(j);
    const std::string& text = labels[j];
    const bool showIcon = iconW > 0 && hasIcon(j);
    const double w = (natural[j] + 6 * s + pad + (showIcon ? iconW : 0)) * shrink;
    const UiRect tab{x, rect.y, w, rect.h};
    tabRects.push_back(tab);

    const Interaction in = interact(ctx, widgetIdNum(ctx, idLabel, index), tab, 1);
    // The title's room, as drawn below: a cut title tells itself whole on hover.
    const double room = std::max(x + w - (x + pad / 2 + (showIcon ? iconW : 0)) - 3 * s, 0.0);
    if (in.hovered && room < textWidth(ctx, text, textSize, false)) tooltipLast(ctx, text);
    if (in.pressed) pressed = index;

    const bool isSelected = index == selected;
    if (isSelected) {
      fillRoundRect(r, UiRect{x, rect.y + 2 * s, w, rect.h}, cornerRadius(ctx), t.tabSelectedFill);
      fillRect(r, UiRect{x, rect.y + 2 * s, w, 2 * s}, t.accentColor);
    } else if (in.hovered) {
      fillRoundRect(r, UiRect{x, rect.y + 3 * s, w, rect.h - 3 * s}, cornerRadius(ctx),
                    t.hoverFill);
    }

    double textX = x + pad / 2;
    if (showIcon) {
      drawIcon(r, icons[j], UiRect{textX, rect.y + (rect.h - 16 * s) / 2 + 1, 16 * s, 16 * s},
               isSelected ? t.accentColor : t.dimTextColor, 1);
      textX += iconW;
    }
    const double avail = std::max(x + w - textX - 3 * s, 0.0);
    drawUiText(ctx, ellipsize(ctx, text, avail, textSize),
               UiRect{textX, rect.y + 1, avail, rect.h}, isSelected ? t.textColor : t.dimTextColor,
               0, textSize, isSelected);

    if (in.clicked && !isSelected) {
      selected = index;
      changed = true;
    }
    x += w;
  }
  fillRect(r, UiRect{rect.x, rect.y + rect.h - 1, rect.w, 1}, t.lineColor);
  return changed;
}

bool tabBar(UiContext& ctx, std::string_view prefix, std::int64_t& selected,
            std::span<const std::string> labels, double height, std::span<const Icon> icons) {
  if (height <= 0) height = ctx.theme.tabBarHeight * ctx.scale;
  const UiRect rect = nextRect(ctx, height, 0);
  std::int64_t pressed = -1;
  std::vector<UiRect> rects;
  return tabBarAt(ctx, prefix, selected, labels, icons, rect, pressed, rects);
}

}  // namespace torlen
