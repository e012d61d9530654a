/*
 * Lays out a bar of menu titles, moves those that do not fit behind a three-dot button, and places
 * the drop-down of whichever menu is open. beginMenuBar resets the lists in the context, each
 * beginMenu adds its title either to the shown or to the overflowing ones, and endMenuBar draws
 * the button and its list. The total width of the titles is carried from one frame to the next,
 * because whether room for the button is needed must be known before the last title has been seen.
 */
#include "ui/widgets/menu_bar.h"

#include <algorithm>
#include <string>

#include "ui/widgets/icons/icons.h"
#include "ui/widgets/menus.h"
#include "ui/widgets/text.h"
#include "ui/widgets/widget_ids.h"

namespace torlen {

namespace {

std::string menuItemsLabel(std::string_view label) {
  std::string items = "menuitems";
  items += label;
  return items;
}

// Hovering a title opens its menu while a menu of the bar is open.
bool followsMouse(const UiContext& ctx, WidgetId id) {
  // menuBarActive is what separates the bar's menus from other popups, such as a context menu, and
  // the last test keeps a menu from being opened again while the mouse rests on its own title.
  return ctx.menuBarActive && ctx.popupId != 0 && ctx.popupId != id;
}

}  // namespace

double moreButtonWidth(const UiContext& ctx) { return 40 * ctx.scale; }

void beginMenuBar(UiContext& ctx, const UiRect& rect) {
  const double s = ctx.scale;
  Renderer2D& r = *ctx.renderer;
  fillRect(r, rect, ctx.theme.panelFill);
  fillRect(r, UiRect{rect.x, rect.y + rect.h - 1, rect.w, 1}, ctx.theme.lineColor);
  beginArea(ctx, UiRect{rect.x + 4 * s, rect.y, rect.w, rect.h});
  row(ctx, rect.h, {});
  pushId(ctx, "menubar");
  ctx.menuBarRight = rect.x + rect.w - 4 * s;
  ctx.menuBarUsed = 0;
  ctx.overflowMenus.clear();
  ctx.menuTitles.clear();
}

bool beginMenu(UiContext& ctx, std::string_view label, double width) {
  const double s = ctx.scale;
  const WidgetId id = joinedWidgetId(ctx, "menu", label);
  const double gap = gapPx(ctx);
  const double w = textWidth(ctx, label, 0, false) + 20 * s;
  // Counts overflowing titles too, so that the next frame compares the width of the whole bar with
  // the room there is.
  ctx.menuBarUsed += gap + w;
  LayoutArea& area = currentArea(ctx);
  const double rowH = area.rowH;
  // Example at scale 1 with a gap of 8: titles 60, 50 and 70 wide sum to 204, or 196 without the
  // first gap. If the room is 190, 48 is held back for the button. With rowX 126 past the start,
  // the third title has 190 - 126 - 48 = 16 left and overflows.
  const double reserve =
      ctx.menuBarLastUsed - gap > ctx.menuBarRight - area.x ? moreButtonWidth(ctx) + gap : 0;
  // Once one title has overflowed, all later ones follow, even narrow ones, which keeps the menus
  // in order. They share the button's rectangle as their anchor, so no further layout space is
  // taken.
  if (!ctx.overflowMenus.empty()) {
    ctx.overflowMenus.push_back({std::string(label), id});
    return beginMenuPopup(ctx, id, ctx.moreRect, width, label);
  }
  if (w > ctx.menuBarRight - area.rowX - reserve) {
    ctx.moreRect = nextRect(ctx, rowH - 4 * s, moreButtonWidth(ctx));
    ctx.overflowMenus.push_back({std::string(label), id});
    return beginMenuPopup(ctx, id, ctx.moreRect, width, label);
  }
  const UiRect title = nextRect(ctx, rowH - 4 * s, w);
  ctx.menuTitles.push_back({std::string(label), title});
  const Interaction in = interact(ctx, id, title, 1);
  Renderer2D& r = *ctx.renderer;
  // Read before the click is handled, so that a click on the title of an open menu closes it.
  const bool open = isPopupOpen(ctx, id);
  if (open)
    fillRoundRect(r, title, 3 * s, ctx.theme.selectedFill);
  else if (in.hovered)
    fillRoundRect(r, title, 3 * s, ctx.theme.hoverFill);
  drawUiText(ctx, label, title, ctx.theme.textColor, 0.5, 0, false);
  if (in.clicked) {
    if (open) {
      closePopup(ctx);
    } else {
      openPopup(ctx, id, title);
      ctx.menuBarActive = true;
    }
  } else if (in.hovered && followsMouse(ctx, id)) {
    openPopup(ctx, id, title);
  }
  return beginMenuPopup(ctx, id, title, width, label);
}

bool beginMenuPopup(UiContext& ctx, WidgetId id, const UiRect& anchor, double width,
                    std::string_view label) {
  if (!isPopupOpen(ctx, id)) return false;
  const double s = ctx.scale;
  const WidgetMemo& measured = *widgetMemo(ctx, id);
  const double w = std::max(width > 0 ? width : 220 * s, measured.width);
  const double content = measured.height > 0 ? measured.height : 100 * s;
  const double top = anchor.y + anchor.h + s;
  const double space = static_cast<double>(ctx.windowHeight) - top - 2 * s;
  // At scale 1 in a window 600 high, an anchor ending at 30 puts the top at 31 and leaves 567.
  // Content of 300 gets its full height; content of 700 is cut to 567 and beginMenuPanel makes it
  // scroll.
  const double h = space <= 60 * s ? std::min(content, 60 * s) : std::min(content, space);
  double x = anchor.x;
  const double ww = static_cast<double>(ctx.windowWidth);
  if (anchor.x + w > ww) x = std::max(ww - w - 2 * s, 0.0);
  beginMenuPanel(ctx, UiRect{x, top, w, h}, content, menuItemsLabel(label));
  ctx.menuOpenedThisFrame = id;
  return true;
}

bool moreMenusButton(UiContext& ctx, WidgetId id, const UiRect& rect, bool open,
                     std::string_view tooltip) {
  const double s = ctx.scale;
  const Interaction in = interact(ctx, id, rect, 1);
  Renderer2D& r = *ctx.renderer;
  if (open) {
    fillRoundRect(r, rect, 3 * s, ctx.theme.selectedFill);
  } else {
    tooltipLast(ctx, tooltip);
    if (in.hovered) fillRoundRect(r, rect, 3 * s, ctx.theme.hoverFill);
  }
  const double cx = rect.x + rect.w / 2, cy = rect.y + rect.h / 2;
  for (const double dx : {-6.0, 0.0, 6.0})
    fillCircle(r, cx + dx * s, cy, 1.8 * s, ctx.theme.textColor);
  return in.clicked;
}

void endMenuBar(UiContext& ctx) {
  const double s = ctx.scale;
  ctx.menuBarLastUsed = ctx.menuBarUsed;
  if (!ctx.overflowMenus.empty()) {
    const WidgetId moreId = widgetId(ctx, "menumore");
    // A menu picked from the list counts as the button being open. Without that, resting the mouse
    // on the button would count as hovering another title and replace the picked menu with the
    // list again.
    const bool open =
        isPopupOpen(ctx, moreId) ||
        std::any_of(ctx.overflowMenus.begin(), ctx.overflowMenus.end(),
                    [&](const UiContext::OverflowMenu& m) { return isPopupOpen(ctx, m.id); });
    const bool hovered = hovering(ctx, ctx.moreRect);
    if (moreMenusButton(ctx, moreId, ctx.moreRect, open, "More menus")) {
      if (open) {
        closePopup(ctx);
      } else {
        openPopup(ctx, moreId, ctx.moreRect);
        ctx.menuBarActive = true;
      }
    } else if (hovered && !open && followsMouse(ctx, moreId)) {
      openPopup(ctx, moreId, ctx.moreRect);
    }
    if (beginMenuPopup(ctx, moreId, ctx.moreRect, 0, "menumore")) {
      WidgetId picked = 0;
      for (const UiContext::OverflowMenu& m : ctx.overflowMenus) {
        if (menuItem(ctx, m.label)) picked = m.id;
        const UiRect item = ctx.menuItems.back().rect;
        const double side = 14 * s;
        drawIcon(*ctx.renderer, icChevronRight,
                 UiRect{item.x + item.w - 20 * s, item.y + (item.h - side) / 2, side, side},
                 ctx.theme.dimTextColor, 1);
        // 24 x scale more than menuItem asks for by itself, which leaves room for the chevron at
        // the right edge.
        ctx.menuWidest = std::max(ctx.menuWidest, textWidth(ctx, m.label, 0, false) + 64 * s);
      }
      // endMenu must run before the picked menu is opened. The choice has closed the list's popup,
      // so endMenu stores no size; with the picked menu already open, it would store the list's
      // size as that menu's.
      endMenu(ctx);
      if (picked != 0) {
        // That menu's own popup opens under the button from the next frame on.
        openPopup(ctx, picked, ctx.moreRect);
        ctx.menuBarActive = true;
      }
    }
  }
  popId(ctx);
  endRow(ctx);
  endArea(ctx);
}

}  // namespace torlen
