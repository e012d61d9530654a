/*
 * Builds popup menus frame by frame. A begin function checks that its popup is open, computes a
 * rectangle from the size remembered for that id and hands it to beginMenuPanel, which draws the
 * panel and opens an area for the items. Each menuItem draws itself and widens the running
 * maximum, and endMenu stores the measured size for the next frame. The state of the menu being
 * built lives in the context, so one menu must be ended before the next is begun.
 */
#include "ui/widgets/menus.h"

#include <algorithm>
#include <string>

#include "ui/widgets/text.h"
#include "ui/widgets/trail.h"
#include "ui/widgets/widget_ids.h"

namespace torlen {

namespace {

// The right and bottom edges are excluded, so a point on the border between two touching
// rectangles belongs to just one of them.
bool insideMenuRect(const UiRect& r, Vec2 p) {
  return r.x <= p.x && p.x < r.x + r.w && r.y <= p.y && p.y < r.y + r.h;
}

// Scrolls a menu taller than its panel by the wheel and by hovering its bands; draws the bands'
// chevrons and returns the clip of the items.
UiRect scrollMenu(UiContext& ctx, const UiRect& rect, double contentHeight) {
  const double s = ctx.scale;
  const double e = 18 * s;
  // The two bands are taken off the panel, so the range is larger than the plain overflow: at
  // scale 1, content of 500 in a panel of 300 shows through a clip of 264 and scrolls by up to
  // 236.
  const UiRect clip{rect.x, rect.y + e, rect.w, rect.h - 2 * e};
  const double most = std::max(0.0, contentHeight - clip.h);
  ctx.menuScroll -= wheelScroll(ctx, ctx.popupId, clip, 2 * boxPx(ctx), 0);
  const Vec2 m = ctx.mouse;
  if (rect.x <= m.x && m.x < rect.x + rect.w) {
    // The speed is per frame and scaled by the frame time, which counts as at least 1/120 s so
    // that a frame with no elapsed time still moves. With a box of 24 and 1/60 s it is 5.6 pixels,
    // or 16.8 with the left button held.
    const double speed =
        14 * boxPx(ctx) * std::max(ctx.dt, 1.0 / 120) * (ctx.buttonsHeld[kLeftButton] ? 3 : 1);
    if (rect.y <= m.y && m.y < rect.y + e && ctx.menuScroll > 0) {
      ctx.menuScroll -= speed;
      // A resting mouse brings no new input, so the scrolling asks for its own next frame. The
      // requests end once the menu reaches its limit.
      ctx.needsFrame = true;
    } else if (rect.y + rect.h - e <= m.y && m.y < rect.y + rect.h && ctx.menuScroll < most) {
      ctx.menuScroll += speed;
      ctx.needsFrame = true;
    }
  }
  // Clamped after both the wheel and the bands have acted, and on every frame, since the content
  // or the panel may have changed size since the last one.
  ctx.menuScroll = std::clamp(ctx.menuScroll, 0.0, most);
  const double side = 14 * s;
  const double cx = rect.x + (rect.w - side) / 2;
  Renderer2D& r = *ctx.renderer;
  drawIcon(r, icChevronUp, UiRect{cx, rect.y + (e - side) / 2, side, side},
           ctx.menuScroll > 0 ? ctx.theme.textColor : ctx.theme.disabledTextColor, 1);
  drawIcon(r, icChevronDown, UiRect{cx, rect.y + rect.h - e + (e - side) / 2, side, side},
           ctx.menuScroll < most ? ctx.theme.textColor : ctx.theme.disabledTextColor, 1);
  return clip;
}

// The width of an item's label, measured once per label, size and atlas.
double menuLabelWidth(UiContext& ctx, WidgetId id, std::string_view label) {
  const double size = textPx(ctx);
  // Entries are keyed by id alone and do not record the font size or atlas they were measured
  // with, so a change of either empties the whole cache. The limit on entries keeps changing
  // labels from growing it without end.
  if (ctx.menuLabelSize != size || ctx.menuLabelAtlas != ctx.regularAtlas.get() ||
      ctx.menuLabelWidths.size() > 4096) {
    ctx.menuLabelWidths.clear();
    ctx.menuLabelSize = size;
    ctx.menuLabelAtlas = ctx.regularAtlas.get();
  }
  const auto [it, added] = ctx.menuLabelWidths.try_emplace(id, 0.0);
  if (added) it->second = textWidth(ctx, label, size, false);
  return it->second;
}

void drawMenuItemMarks(UiContext& ctx, const UiRect& rect, bool enabled, bool ticked, Icon icon,
                       bool tickColumn) {
  const double s = ctx.scale;
  const double side = 16 * s;
  const double y = rect.y + (rect.h - side) / 2;
  Renderer2D& r = *ctx.renderer;
  if (ticked) drawIcon(r, icCheck, UiRect{rect.x + 4 * s, y, side, side}, ctx.theme.accentColor, 1);
  // Without a tick column the tick and the icon share the same place, so a ticked item gives up
  // its icon. With the column the icon moves from 4 to 26 x scale and both are drawn.
  if (icon == icNone || (ticked && !tickColumn)) return;
  const double x = rect.x + (tickColumn ? 26 : 4) * s;
  drawIcon(r, icon, UiRect{x, y, side, side},
           enabled ? ctx.theme.dimTextColor : ctx.theme.disabledTextColor, 1);
}

}  // namespace

void openContextMenu(UiContext& ctx, std::string_view name, Vec2 pos) {
  openPopup(ctx, joinedWidgetId(ctx, "ctx", name), UiRect{pos.x, pos.y, 1, 1});
}

// With openOnRightClick, call this directly after the widget the menu belongs to: the press is
// tested against the rectangle of the last widget, and another widget in between would take its
// place.
bool beginContextMenu(UiContext& ctx, std::string_view name, double width, bool openOnRightClick) {
  const WidgetId id = joinedWidgetId(ctx, "ctx", name);
  if (openOnRightClick && ctx.buttonsPressed[kRightButton] && hovering(ctx, ctx.lastRect))
    openPopup(ctx, id, UiRect{ctx.mouse.x, ctx.mouse.y, 1, 1});
  if (!isPopupOpen(ctx, id) || id == 0) return false;
  std::string items = "ctxitems";
  items += name;
  return beginPopupMenu(ctx, id, width, items);
}

bool beginPopupMenu(UiContext& ctx, WidgetId id, double width, std::string_view itemsLabel) {
  if (id == 0 || !isPopupOpen(ctx, id)) return false;
  const double s = ctx.scale;
  const WidgetMemo& memo = *widgetMemo(ctx, id);
  double w = width > 0 ? width : 200 * s;
  w = std::max(w, memo.width);
  const double t = memo.height > 0 ? memo.height : 60 * s;
  const double ww = static_cast<double>(ctx.windowWidth),
               wh = static_cast<double>(ctx.windowHeight);
  // At scale 1 in a window 600 high, content of 700 gives a panel of 596 placed at y 2, which then
  // scrolls. Content of 200 anchored at y 500 keeps its height and is moved up to 398.
  const double h = std::min(t, std::max(wh - 4 * s, 60 * s));
  double x = ctx.popupAnchor.x, y = ctx.popupAnchor.y;
  if (ww < x + w) x = ww - w - 2 * s;  // no lower limit: a menu wider than the window
  if (wh < y + h) y = std::max(2 * s, wh - h - 2 * s);
  beginMenuPanel(ctx, UiRect{x, y, w, h}, t, itemsLabel);
  return true;
}

void beginMenuPanel(UiContext& ctx, const UiRect& rect, double contentHeight,
                    std::string_view itemsLabel) {
  const double s = ctx.scale;
  setPopupRect(ctx, rect);
  ctx.menuWidest = 0;
  ctx.menuItems.clear();
  ctx.menuFrame = ctx.frameCount;
  ctx.menuShownRect = rect;
  // The overlay's area closes at once: the area the menu was begun in reaches the menu's top.
  beginOverlay(ctx, rect);
  endArea(ctx);
  Renderer2D& r = *ctx.renderer;
  const double radius = cornerRadius(ctx);
  drawShadow(r, rect, radius, 12 * s, withAlpha(ctx.theme.shadowColor, 0.2));
  fillRoundRect(r, rect, radius, ctx.theme.popupFill);
  strokeRoundRect(r, rect, radius, 1, ctx.theme.popupBorderColor);
  double top = rect.y + 4 * s;
  // Half a pixel of tolerance keeps a rounding difference between the measured and the given
  // height from turning on the scroll bands.
  ctx.menuScrolls = contentHeight > rect.h + 0.5;
  if (ctx.menuScrolls) {
    ctx.menuClip = scrollMenu(ctx, rect, contentHeight);
    // With bands, the items are visible only inside the clip, so the shown rectangle shrinks to
    // it.
    ctx.menuShownRect = ctx.menuClip;
    pushClip(r, ctx.menuClip);
    top = ctx.menuClip.y + 4 * s - ctx.menuScroll;
  }
  // The area is practically endless downwards, so the items take their natural height and endMenu
  // can measure it. Its top already includes the scroll offset, which therefore cancels out of
  // that measurement.
  beginArea(ctx, UiRect{rect.x + 4 * s, top, rect.w - 8 * s, 1e9});
  pushId(ctx, itemsLabel);
}

bool menuItem(UiContext& ctx, std::string_view label, std::string_view shortcut, bool enabled,
              bool ticked, Icon icon, bool tickColumn) {
  const double s = ctx.scale;
  const WidgetId id = joinedWidgetId(ctx, "mi", label);
  const UiRect rect = nextRect(ctx, boxPx(ctx) + 2 * s, 0);
  currentArea(ctx).cursorY -= gapPx(ctx) - s;  // items follow 1 x scale apart
  ctx.menuItems.push_back({std::string(label), rect, enabled});

  // With a hook set, the label is reported under the context "menu", or under the prefix if there
  // is one, such as "text" from textContextMenu. The surrounding context is put back afterwards,
  // and a help index that changed during the report marks the help as belonging to a menu item.
  if (ctx.labelHook || ctx.helpHook) {
    const int helpBefore = ctx.helpIndex;
    std::string saved = std::move(ctx.labelContext);
    ctx.labelContext = ctx.menuLabelPrefix.empty() ? std::string("menu") : ctx.menuLabelPrefix;
    reportLabel(ctx, label, rect);
    ctx.labelContext = std::move(saved);
    if (ctx.helpIndex >= 0 && ctx.helpIndex != helpBefore) ctx.helpOnMenuItem = true;
  } else {
    reportLabel(ctx, label, rect);  // only label collection can see it
  }

  bool chosen = false, hovered = false;
  // In a scrolling menu the mouse must also be inside the clip. Otherwise an item scrolled beneath
  // a band could be hovered and chosen through it.
  if (enabled && (!ctx.menuScrolls || insideMenuRect(ctx.menuClip, ctx.mouse))) {
    const Interaction in = interact(ctx, id, rect, 1);
    chosen = in.clicked;
    hovered = in.hovered;
  }
  // An item outside the clip (scrolled away) is measured but not drawn.
  Renderer2D& r = *ctx.renderer;
  const bool shows = !outsideClip(r, rect, 1);
  const double textLeft = (tickColumn ? 48 : 26) * s;
  // Measured for hidden items as well, because menuWidest has to cover the whole menu; otherwise
  // its width would change while scrolling.
  const double labelWidth = menuLabelWidth(ctx, id, label);
  if (shows) {
    if (hovered) fillRoundRect(r, rect, 3 * s, ctx.theme.hoverFill);
    drawMenuItemMarks(ctx, rect, enabled, ticked, icon, tickColumn);
    drawTextAlignedWidth(r, *ctx.regularAtlas, label,
                         UiRect{rect.x + textLeft, rect.y, rect.w - textLeft - 4 * s, rect.h},
                         textPx(ctx), enabled ? ctx.theme.textColor : ctx.theme.disabledTextColor,
                         0, labelWidth);
  }
  // At scale 1, a label 80 wide without a tick column needs 14 + 80 + 26 = 120. A shortcut 40 wide
  // adds 58, giving 178, and endMenu adds the panel's side margins of 8 for a stored width of 186.
  double need = 14 * s + labelWidth + textLeft;
  if (!shortcut.empty()) {
    const double small = smallTextPx(ctx);
    const double keysWidth = textWidth(ctx, shortcut, small, false);
    if (shows)
      drawTextAlignedWidth(r, *ctx.regularAtlas, shortcut,
                           UiRect{rect.x, rect.y, rect.w - 10 * s, rect.h}, small,
                           ctx.theme.dimTextColor, 1, keysWidth);
    need += keysWidth + 18 * s;
  }
  ctx.menuWidest = std::max(ctx.menuWidest, need);
  // The popup closes here but the menu's brackets stay open: the caller still goes through the
  // remaining items and must call endMenu.
  if (chosen) {
    std::string entry = "Menu: ";
    entry += label;
    recordTrail(entry);
    closePopup(ctx);
  }
  return chosen;
}

void menuSeparator(UiContext& ctx) {
  const double s = ctx.scale;
  const UiRect rect = nextRect(ctx, 7 * s, 0);
  currentArea(ctx).cursorY -= gapPx(ctx) - s;
  fillRect(*ctx.renderer, UiRect{rect.x + 4 * s, rect.y + rect.h / 2, rect.w - 8 * s, 1},
           ctx.theme.lineColor);
}

void endMenu(UiContext& ctx) {
  const double s = ctx.scale;
  // Undoes beginMenuPanel in reverse: first the id, then the area, then the clip if one was
  // pushed.
  popId(ctx);
  const LayoutArea content = popArea(ctx);
  Renderer2D& r = *ctx.renderer;
  if (ctx.menuScrolls) {
    popClip(r);
    ctx.menuScrolls = false;
  }
  if (ctx.popupId != 0) {  // a chosen item has closed it: nothing to keep
    WidgetMemo& memo = *widgetMemo(ctx, ctx.popupId);
    // The 8 x scale added to the height are the margins of 4 above and below the items, so the sum
    // can be compared directly with the panel's height in the next frame.
    const double height = content.usedBottom - content.y + 8 * s, width = ctx.menuWidest + 8 * s;
    // The frame was laid out with the old size (none on the first frame): one more shows the
    // menu as measured, so a click that comes without a pointer move meets the items drawn.
    ctx.menuSettled = height == memo.height && width == memo.width;
    if (!ctx.menuSettled) ctx.needsFrame = true;
    memo.height = height;
    memo.width = width;
  }
  // Leaves the overlay begun in beginMenuPanel by going down one layer, but not below 0.
  setLayer(r, std::max(0, currentLayer(r) - 1));
}

bool rightClickedOn(UiContext& ctx, const UiRect& rect) {
  return ctx.buttonsPressed[kRightButton] && ctx.popupId == 0 && hovering(ctx, rect);
}

WidgetId textMenuId(const UiContext& ctx, WidgetId n) {
  // The mask keeps the low 31 bits, so the number passed on is never negative.
  return widgetIdNum(ctx, "textmenu", static_cast<std::int64_t>(n & 0x7FFFFFFF));
}

void openTextMenu(UiContext& ctx, WidgetId n) {
  const WidgetId id = textMenuId(ctx, n);
  openPopup(ctx, id, UiRect{ctx.mouse.x, ctx.mouse.y, 1, 1});
  // The clipboard is read once, on opening, and the answer is kept in the popup's memo.
  // textContextMenu uses that flag in each frame, so Paste keeps its state while the menu is open;
  // without a window it is disabled.
  widgetMemo(ctx, id)->flag = ctx.window && !getClipboardText(*ctx.window).empty();
  ctx.buttonsPressed[kRightButton] = false;
}

TextMenuAction textContextMenu(UiContext& ctx, WidgetId n, bool hasSelection, bool hasText,
                               bool editable, bool copyAllowed, bool withUndo, bool canUndo,
                               bool canRedo) {
  if (ctx.popupId == 0) return tmNone;
  const WidgetId id = textMenuId(ctx, n);
  // Returns before the label prefix is replaced, so nothing has to be restored on this path.
  if (!beginPopupMenu(ctx, id, 190 * ctx.scale, "textmenuitems")) return tmNone;
  const bool clipboardHadText = widgetMemo(ctx, id)->flag;
  std::string saved = std::move(ctx.menuLabelPrefix);
  ctx.menuLabelPrefix = "text";
  TextMenuAction action = tmNone;
  // Items after a chosen one are still laid out, with the action already noted, so the menu is
  // complete when endMenu runs.
  const auto item = [&](std::string_view label, std::string_view keys, Icon icon, bool enabled,
                        TextMenuAction result) {
    if (menuItem(ctx, label, keys, enabled, false, icon, false)) action = result;
  };
  if (withUndo) {
    item("Undo", "Ctrl+Z", icUndo, editable && canUndo, tmUndo);
    item("Redo", "Ctrl+Y", icRedo, editable && canRedo, tmRedo);
    menuSeparator(ctx);
  }
  // Text that may not be copied loses both Cut and Copy, since cutting also puts it on the
  // clipboard. Paste and Delete do not depend on copyAllowed.
  item("Cut", "Ctrl+X", icCut, editable && copyAllowed && hasSelection, tmCut);
  item("Copy", "Ctrl+C", icCopy, copyAllowed && hasSelection, tmCopy);
  item("Paste", "Ctrl+V", icPaste, editable && clipboardHadText, tmPaste);
  item("Delete", "Del", icDelete, editable && hasSelection, tmDelete);
  menuSeparator(ctx);
  item("Select All", "Ctrl+A", icNone, hasText, tmSelectAll);
  ctx.menuLabelPrefix = std::move(saved);
  endMenu(ctx);
  return action;
}

}  // namespace torlen
