#include "ui/widgets/windows.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "ui/widgets/buttons.h"
#include "ui/widgets/scroll.h"
#include "ui/widgets/text.h"
#include "ui/widgets/trail.h"
#include "ui/widgets/widget_ids.h"

namespace torlen {

namespace {

int windowLayer(const UiContext& ctx) { return currentLayer(*ctx.renderer); }

// The window's id of a prefix and its name ("win" + name).
WidgetId windowPartId(const UiContext& ctx, std::string_view prefix, std::string_view name) {
  return joinedWidgetId(ctx, prefix, name);
}

void keepWindowOnScreen(UiWindow& w, double sw, double sh) {
  w.x = std::clamp(w.x, 0.0, std::max(0.0, sw - w.width));
  w.y = std::clamp(w.y, 0.0, std::max(0.0, sh - w.height));
}

// Sizes a window other than the context's own to a screen large enough to hold windows.
void fitWindow(UiWindow& w, double sw, double sh, double s, double defaultWidth,
               double defaultHeight, bool resizable, double inner) {
  const double aw = sw - 16 * s, ah = sh - 16 * s;
  const double minW = 200 * s, minH = 120 * s;
  if (!resizable) {
    const bool fits = defaultWidth <= aw;
    w.width = fits ? defaultWidth : std::max(aw, minW);
    w.height = defaultHeight;
    // Narrowed content grows taller: give it the height it measured so it needs no scrolling.
    if (!fits && w.contentHeight > 0)
      w.height =
          std::max(defaultHeight, std::ceil(32 * s + w.contentHeight + 2 * inner + w.footerHeight));
    if (w.height > ah) w.height = std::max(ah, minH);
    bool recentre = false;
    if (fits) {
      if (w.fitted) {
        w.fitted = false;
        w.recentreFrames = 3;
        recentre = true;
      } else if (w.recentreFrames > 0) {
        w.recentreFrames -= 1;
        recentre = true;
      }
      if (recentre) {
        w.x = std::round((sw - w.width) * 0.5);
        if (!w.userMoved) w.y = std::round((sh - w.height) * 0.4);
      }
    } else {
      w.x = std::round((sw - w.width) * 0.5);
      if (!w.userMoved) w.y = std::max(8 * s, std::round((sh - w.height) * 0.4));
      w.fitted = true;
    }
  } else {
    if (w.width > aw && !w.fitted) {
      w.fitted = true;
      w.restore = UiRect{w.x, w.y, w.width, w.height};
    }
    if (w.fitted) {
      if (w.restore.w <= aw && w.restore.h <= ah) {
        w.fitted = false;
        w.x = w.restore.x;
        w.y = w.restore.y;
        w.width = w.restore.w;
        w.height = w.restore.h;
      } else {
        w.width = std::min(w.restore.w, std::max(aw, minW));
        w.height = std::min(w.restore.h, std::max(ah, minH));
        w.x = std::round((sw - w.width) * 0.5);
        if (!w.userMoved) w.y = std::max(8 * s, std::round((sh - w.height) * 0.4));
      }
    }
    if (w.height > ah) w.height = std::max(ah, minH);
    if (w.width > aw) w.width = std::max(aw, minW);
  }
  keepWindowOnScreen(w, sw, sh);
}

void drawWindowChrome(UiContext& ctx, const UiRect& rect, std::string_view title) {
  const double s = ctx.scale;
  const Theme& t = ctx.theme;
  Renderer2D& r = *ctx.renderer;
  drawShadow(r, rect, 6 * s, 20 * s, t.shadowColor);
  fillRoundRect(r, rect, 6 * s, t.panelFill);
  strokeRoundRect(r, rect, 6 * s, 1, t.lineColor);
  fillRoundRect(r, UiRect{rect.x, rect.y, rect.w, 38 * s}, 6 * s, t.titleBarFill);
  fillRect(r, UiRect{rect.x, rect.y + 32 * s - 1, rect.w, 1}, t.lineColor);
  drawUiText(ctx, title, UiRect{rect.x + 12 * s, rect.y, rect.w - 60 * s, 32 * s}, t.titleTextColor,
             0, textPx(ctx), true);
}

void dragWindow(UiContext& ctx, UiWindow& w, std::string_view name, bool large) {
  const double s = ctx.scale;
  const UiRect strip{w.x, w.y, w.width - 36 * s, 32 * s};
  const Interaction in = interact(ctx, windowPartId(ctx, "windrag", name), strip, 1);
  if (in.pressed) {
    w.dragging = true;
    w.dragOffsetX = ctx.mouse.x - w.x;
    w.dragOffsetY = ctx.mouse.y - w.y;
  }
  if (w.dragging && in.held) {
    const double nx = ctx.mouse.x - w.dragOffsetX, ny = ctx.mouse.y - w.dragOffsetY;
    if (nx != w.x || ny != w.y) w.userMoved = true;
    w.x = nx;
    w.y = ny;
    if (large)
      keepWindowOnScreen(w, static_cast<double>(ctx.windowWidth),
                         static_cast<double>(ctx.windowHeight));
  } else if (!in.held) {
    w.dragging = false;
  }
}

void resizeGrip(UiContext& ctx, UiWindow& w, std::string_view name, double defaultWidth,
                double defaultHeight) {
  const double s = ctx.scale;
  const UiRect grip{w.x + w.width - 16 * s, w.y + w.height - 16 * s, 16 * s, 16 * s};
  const Interaction in = interact(ctx, windowPartId(ctx, "wingrip", name), grip, 1);
  if (in.pressed) {
    w.dragOffsetX = w.x + w.width - ctx.mouse.x;
    w.dragOffsetY = w.y + w.height - ctx.mouse.y;
  }
  Color ink = ctx.theme.dimTextColor;
  if (in.held) {
    const double sw = static_cast<double>(ctx.windowWidth),
                 sh = static_cast<double>(ctx.windowHeight);
    w.width = std::clamp(ctx.mouse.x + w.dragOffsetX - w.x, std::max(200 * s, defaultWidth / 2),
                         std::max(200 * s, sw - w.x));
    w.height = std::clamp(ctx.mouse.y + w.dragOffsetY - w.y, std::max(120 * s, defaultHeight / 2),
                          std::max(120 * s, sh - w.y));
    ctx.cursor = curSizeNWSE;
    ink = ctx.theme.accentColor;
  } else if (in.hovered) {
    ctx.cursor = curSizeNWSE;
  }
  for (int i = 1; i <= 3; ++i)
    drawLineXY(*ctx.renderer, w.x + w.width - 4 * i * s, w.y + w.height - 3 * s,
               w.x + w.width - 3 * s, w.y + w.height - 4 * i * s, 1, ink);
}

}  // namespace

UiWindowRef newUiWindow() { return std::make_shared<UiWindow>(); }

bool beginWindow(UiContext& ctx, std::string_view name, std::string_view title,
                 const UiWindowRef& window, double defaultWidth, double defaultHeight, bool modal,
                 bool closable, bool resizable, bool dim) {
  if (!window || !window->open) return false;
  UiWindow& w = *window;
  const bool own = ctx.hostedWindow == window;
  if (w.inOwnWindow && !own) return false;
  // An owner once set, even one that has gone, is the only context that may draw it.
  const std::weak_ptr<UiContext> none;
  if ((w.owner.owner_before(none) || none.owner_before(w.owner)) && w.owner.lock().get() != &ctx)
    return false;
  // The context lives at least as long as the call, whatever the content does.
  const UiContextRef keep = ctx.weak_from_this().lock();

  ctx.labelContext.clear();
  const WidgetId id = windowPartId(ctx, "win", name);
  const double s = ctx.scale;
  const double sw = static_cast<double>(ctx.windowWidth),
               sh = static_cast<double>(ctx.windowHeight);
  const double inner = insetPx(ctx);
  if (own) {
    w.sized = true;
    w.x = w.y = 0;
    w.width = sw;
    w.height = sh;
  }
  const bool large = sw >= 160 * s && sh >= 120 * s;
  if (!large) {
    if (!w.sized || w.width <= 0) return false;
  } else if (!own) {
    if (!w.sized || w.width <= 0) {
      std::string entry = "Window: ";
      entry += title;
      recordTrail(entry);
      w.x = std::round((sw - defaultWidth) * 0.5);
      w.y = std::round((sh - defaultHeight) * 0.4);
      w.width = defaultWidth;
      w.height = defaultHeight;
      w.sized = true;
      if (resizable) w.fitted = false;
      w.contentHeight = 0;
    }
    fitWindow(w, sw, sh, s, defaultWidth, defaultHeight, resizable, inner);
  }

  bool newlyShown = false;
  if (w.lastFrame != ctx.frameCount - 1 && w.lastFrame != ctx.frameCount) {
    newlyShown = true;
    ctx.needsFrame = true;
  }
  w.lastFrame = ctx.frameCount;

  Renderer2D& r = *ctx.renderer;
  const int layerBefore = windowLayer(ctx);
  const UiRect rect{w.x, w.y, w.width, w.height};
  if (!modal || own) {
    beginOverlay(ctx, rect);
  } else {
    const int current = windowLayer(ctx);
    const int base = ctx.modal ? std::max(current, ctx.modalLayer + 2) : current;
    setLayer(r, base + 1);
    const UiRect screen{0, 0, sw, sh};
    if (dim && !newlyShown) fillRect(r, screen, Color{0, 0, 0, 0.25f});
    addCoverRect(ctx, screen);
    beginOverlay(ctx, rect);
    ctx.modal = true;
    ctx.modalLayer = base + 1;
    ctx.topModalId = id;
  }
  // Nothing of the window shows in its first frame, while its size settles. A window of its own
  // has its OS window's size from the start and shows its content at once: it may get no other
  // frame before the pointer comes to it.
  const bool clipFirstFrame = newlyShown && !own;
  if (clipFirstFrame) pushClip(r, UiRect{0, 0, 0, 0});
  addCoverRect(ctx, rect);

  if (own) {
    fillRect(r, rect, ctx.theme.panelFill);
  } else {
    drawWindowChrome(ctx, rect, title);
    dragWindow(ctx, w, name, large);
    if (resizable) resizeGrip(ctx, w, name, defaultWidth, defaultHeight);
    if (closable && buttonAt(ctx, windowPartId(ctx, "winclose", name), "",
                             UiRect{w.x + w.width - 30 * s, w.y + 4 * s, 24 * s, 24 * s}, bkFlat,
                             icClose, false, false))
      w.open = false;
  }
  // A window of its own takes Escape in endWindow, after its content has had the key.
  if (modal && !own && keyPressed(ctx, keyEscape, 0, false) &&
      (ctx.lastTopModalId == id || ctx.lastTopModalId == 0)) {
    w.open = false;
    consumeKey(ctx, keyEscape);
  }
  endArea(ctx);
  const bool escapeCloses = closable && !modal && !own;
  if (escapeCloses) ctx.topWindowId = id;
  ctx.shownWindows.emplace_back(title);

  UiContext::WindowEntry record;
  record.id = id;
  record.escapeCloses = escapeCloses;
  record.name.assign(name);
  record.window = window;
  record.firstFrameClip = clipFirstFrame;
  record.layerBefore = layerBefore;
  record.narrow = own ? sw + 2 * s < defaultWidth : w.fitted;
  const double titleH = own ? 0 : 32 * s;
  const UiRect in{w.x + inner, w.y + titleH + inner, w.width - 2 * inner,
                  w.height - titleH - 2 * inner};
  const double vh = std::max(in.h - w.footerHeight, 20 * s);
  std::string scrollName = "win";
  scrollName += name;
  if (w.contentHeight > vh + 0.5) {
    record.scrolled = true;
    record.content =
        beginScroll(ctx, scrollName, UiRect{in.x, in.y, in.w, vh}, transparentColor, false);
    record.content.y = currentArea(ctx).y;
  } else {
    pushClip(r, UiRect{w.x + 1, w.y + titleH, w.width - 2,
                       in.y + vh + (w.footerHeight == 0 ? inner : 0) - w.y - titleH});
    beginArea(ctx, UiRect{in.x, in.y, in.w, vh});
    // The same id as the scroll area's, so the content's ids do not depend on scrolling.
    ctx.idStack.push_back(windowPartId(ctx, "scroll", scrollName));
    record.content = UiRect{in.x, in.y, in.w, vh};
  }
  ctx.idStack.push_back(windowPartId(ctx, "win", name));
  ctx.windowStack.push_back(std::move(record));
  return true;
}

void endWindowScroll(UiContext& ctx, UiContext::WindowEntry& record) {
  popId(ctx);
  UiWindow& w = *record.window;
  std::string scrollName = "win";
  scrollName += record.name;
  if (record.scrolled) {
    endScroll(ctx, scrollName);
    w.contentHeight = scrollState(ctx, joinedWidgetId(ctx, "scroll", scrollName))->contentHeight;
  } else {
    popId(ctx);
    const LayoutArea area = endArea(ctx);
    popClip(*ctx.renderer);
    w.contentHeight = std::max(area.usedBottom, area.cursorY) - area.y;
  }
}

void endWindow(UiContext& ctx) {
  if (ctx.windowStack.empty()) {
    if (!ctx.idStack.empty()) popId(ctx);
    if (ctx.layoutDepth > 0) popArea(ctx);
    return;
  }
  UiContext::WindowEntry record = std::move(ctx.windowStack.back());
  ctx.windowStack.pop_back();
  UiWindow& w = *record.window;
  if (record.footerBegun) {
    popId(ctx);
    const LayoutArea footer = endArea(ctx);
    if (record.narrow || ctx.stackedRows > w.footerStamp)
      w.measuredFooterHeight =
          std::ceil(gapPx(ctx) + std::max(footer.usedBottom, footer.cursorY) - footer.y);
    else
      w.measuredFooterHeight = 0;
  } else {
    endWindowScroll(ctx, record);
    w.footerHeight = 0;
  }
  // A window of its own is the topmost window of its OS window, modal or not: an Escape that
  // its content left unused closes it. A focused field's edit and an open list take theirs
  // first, and a modal window begun above it in the last frame has the key instead.
  if (ctx.hostedWindow == record.window && ctx.lastTopModalId == 0 &&
      keyPressed(ctx, keyEscape, 0, false)) {
    w.open = false;
    consumeKey(ctx, keyEscape);
  }
  // A window that is not modal closes on an Escape its content left unused when it was the top
  // one of the last frame and no modal window was up; the views leave Escape to it then.
  if (record.escapeCloses && ctx.lastTopWindowId == record.id && ctx.lastTopModalId == 0 &&
      keyPressed(ctx, keyEscape, 0, false)) {
    w.open = false;
    consumeKey(ctx, keyEscape);
  }
  Renderer2D& r = *ctx.renderer;
  if (record.firstFrameClip) popClip(r);
  // Back to the layer of before the window: a second modal window of a frame stacks higher than
  // two layers, and what follows it must not stay up there.
  setLayer(r, std::max(0, record.layerBefore));
}

bool windowTakesEscape(const UiContext& ctx) {
  return ctx.lastTopModalId != 0 || ctx.lastTopWindowId != 0;
}

UiRect windowContentRect(UiContext& ctx) {
  if (ctx.windowStack.empty()) return areaRect(ctx);
  return ctx.windowStack.back().content;
}

}  // namespace torlen
