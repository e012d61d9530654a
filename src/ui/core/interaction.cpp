/*
 * Decides which widget the pointer acts on and carries focus, popup, cover, tooltip and help state
 * in the context. Most pointer questions go through hitTest, which weighs the rect, the clip, the
 * modal layer, covers and blocking areas against the current layer. interact builds on it with two
 * ids: hotId, the widget under the pointer, and activeId, the one that holds the press. It also
 * leaves lastId and lastRect behind, which tooltipLast and reportLabel read, so those calls must
 * follow their widget directly.
 */
#include <algorithm>
#include <limits>

#include "ui/core/context.h"

namespace torlen {

namespace {

bool rectContains(const UiRect& r, Vec2 p) {
  // The right and bottom edges are outside, so a point on the edge shared by two adjoining rects
  // hits just one of them.
  return r.x <= p.x && p.x < r.x + r.w && r.y <= p.y && p.y < r.y + r.h;
}
bool sameRect(const UiRect& a, const UiRect& b) {
  return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}
int layerOf(const UiContext& ctx) { return ctx.renderer ? currentLayer(*ctx.renderer) : 0; }

bool hitTest(const UiContext& ctx, Vec2 p, const UiRect& rect) {
  const int layer = layerOf(ctx);
  if (ctx.modal && layer < ctx.modalLayer) return false;
  if (!rectContains(rect, p)) return false;
  if (ctx.renderer && !rectContains(currentClip(*ctx.renderer), p)) return false;
  // A cover blocks only layers below its own, so widgets on the overlay that added it still get
  // the pointer.
  for (const CoverRect& c : ctx.covers)
    if (c.layer > layer && rectContains(c.rect, p)) return false;
  for (const BlockingArea& b : ctx.blockers) {
    // A blocker stops widgets on its own layer too, unlike a cover. The blocker named by blockerId
    // is passed over, or blockingArea could never hit its own rect.
    if (b.layer < layer || b.id == ctx.blockerId) continue;
    // While a widget is active, other blockers no longer stop the test, so a drag that crosses
    // them keeps its hits. Only a blocker that is itself active still blocks.
    if (ctx.activeId != 0 && b.id != ctx.activeId) continue;
    if (rectContains(b.rect, p)) return false;
  }
  return true;
}

}  // namespace

bool hovering(const UiContext& ctx, const UiRect& rect) { return hitTest(ctx, ctx.mouse, rect); }

Interaction interact(UiContext& ctx, WidgetId id, const UiRect& rect, int button) {
  if (ctx.collectLabels) {
    const auto it = ctx.labelRects.find(id);
    // The same id with a different rect counts as a collision. The text is not known yet, so it
    // stays empty until reportLabel fills it in.
    if (it != ctx.labelRects.end() && !sameRect(it->second, rect))
      ctx.labelCollisions.push_back({id, 0, ""});
    ctx.labelRects[id] = rect;
  }
  Interaction out;
  const auto b = static_cast<std::size_t>(button);
  // A negative button turns into a huge index here, so it fails the range test like one that is
  // too large and reads as not pressed.
  const bool valid = b < ctx.buttonsHeld.size();
  const bool down = valid && ctx.buttonsPressed[b], up = valid && ctx.buttonsReleased[b];
  const bool over = hitTest(ctx, ctx.mouse, rect);
  // While another widget is active this one can become neither hot nor active, so dragging across
  // it leaves it alone.
  if (over && (ctx.activeId == 0 || ctx.activeId == id)) {
    ctx.hotId = id;
    ctx.hotLayer = layerOf(ctx);
    if (down && ctx.activeId == 0) {
      ctx.activeId = id;
      ctx.activeLayer = layerOf(ctx);
    }
  }
  if (id != 0 && ctx.activeId == id) {
    out.held = valid && ctx.buttonsHeld[b];
    // A release ends the hold wherever the pointer is, but counts as a click only over the rect. A
    // press and release in one frame still click, since activeId was set just above.
    if (up) {
      ctx.activeId = 0;
      out.clicked = over;
    }
    out.pressed = over && down;
    out.hovered = over;
  } else if (over && ctx.activeId == 0) {
    out.hovered = true;  // under the pointer while nothing is held
  }
  ctx.lastRect = rect;
  ctx.lastId = id;
  return out;
}

void setHot(UiContext& ctx, WidgetId id) {
  ctx.hotId = id;
  ctx.hotLayer = layerOf(ctx);
}

void setActive(UiContext& ctx, WidgetId id) {
  ctx.activeId = id;
  ctx.activeLayer = layerOf(ctx);
}

// Returns the distance to scroll by and uses up the input it took, so a later call in the same
// frame does not scroll by it again. The caller applies the sign.
double wheelScroll(UiContext& ctx, WidgetId id, const UiRect& rect, double step, double barWidth) {
  const bool over = hitTest(ctx, ctx.mouse, rect);
  UiRect region{rect.x, rect.y, rect.w - barWidth, rect.h};
  if (ctx.renderer) region = intersectUiRects(region, currentClip(*ctx.renderer));
  ctx.newScrollRegions.push_back({region, layerOf(ctx), true});
  double delta = 0;
  if (over && ctx.wheel.y != 0) {
    delta = ctx.wheel.y * step;
    ctx.wheel = Vec2{};
  }
  if (ctx.panDelta != 0) {
    // A pan belongs to the first area that claims it at panPos and stays with that owner even when
    // the position leaves the rect. Other areas return just their wheel part.
    if (ctx.panOwner != id && !(ctx.panOwner == 0 && hitTest(ctx, ctx.panPos, rect))) return delta;
    ctx.panOwner = id;
    delta += ctx.panDelta;
    ctx.panDelta = 0;
  }
  return delta;
}

bool hasFocus(const UiContext& ctx, WidgetId id) { return ctx.focusId == id; }
void setFocus(UiContext& ctx, WidgetId id) {
  ctx.focusId = id;
  ctx.pendingFocus = 0;
}
void addFocusable(UiContext& ctx, WidgetId id) {
  ctx.focusables.push_back(id);
  ctx.focusableLayers.push_back(layerOf(ctx));
  ctx.focusableWindows.push_back(ctx.windowStack.empty() ? nullptr
                                                         : ctx.windowStack.back().window.get());
}

void openPopup(UiContext& ctx, WidgetId id, const UiRect& anchor) {
  ctx.popupId = id;
  ctx.popupAnchor = anchor;
  ctx.popupFrame = ctx.frameCount;
  ctx.popupRect = UiRect{};
  // Until setPopupRect supplies the real rect and layer, the popup has an empty rect and the
  // highest possible layer.
  ctx.popupLayer = std::numeric_limits<int>::max();
  ctx.menuScroll = 0;
}
bool isPopupOpen(const UiContext& ctx, WidgetId id) { return ctx.popupId == id; }
void setPopupRect(UiContext& ctx, const UiRect& rect) {
  ctx.popupRect = rect;
  ctx.popupLayer = layerOf(ctx) + 1;
}
void closePopup(UiContext& ctx) {
  ctx.popupId = 0;
  ctx.popupFlag = false;
  ctx.menuBarActive = false;
}

// Returns the layer to hand back to closeOverlay. The layer is raised before the cover is added,
// so the cover carries the overlay's own layer and blocks only what lies beneath it.
int beginOverlay(UiContext& ctx, const UiRect& rect) {
  const int previous = layerOf(ctx);
  if (ctx.renderer) setLayer(*ctx.renderer, previous + 1);
  addCoverRect(ctx, rect);
  beginArea(ctx, rect);
  return previous;
}

void closeOverlay(UiContext& ctx, int previousLayer) {
  endArea(ctx);
  if (ctx.renderer) setLayer(*ctx.renderer, previousLayer);
}

void addCoverRect(UiContext& ctx, const UiRect& rect) {
  // Goes into newCovers, while hitTest reads covers, so this call alone does not change hit tests
  // already in progress.
  ctx.newCovers.push_back({rect, layerOf(ctx)});
}

void coverRect(UiContext& ctx, const UiRect& rect) {
  const UiRect r = ctx.renderer ? intersectUiRects(rect, currentClip(*ctx.renderer)) : rect;
  ctx.newScrollRegions.push_back({r, layerOf(ctx), false});
}

std::pair<bool, bool> blockingArea(UiContext& ctx, WidgetId id, const UiRect& rect) {
  ctx.newBlockers.push_back({rect, layerOf(ctx), id});
  coverRect(ctx, rect);
  const WidgetId saved = ctx.blockerId;
  ctx.blockerId = id;
  const Interaction i = interact(ctx, id, rect, 1);
  ctx.blockerId = saved;
  return {i.hovered, i.held};
}

void tooltipLast(UiContext& ctx, std::string_view text) {
  if (ctx.lastId != 0 && ctx.lastId == ctx.lastHotId && !text.empty()) {
    ctx.tooltip.assign(text);
    ctx.tooltipRect = ctx.lastRect;
  }
  reportLabel(ctx, text, ctx.lastRect);
}

void tooltipRegion(UiContext& ctx, std::string_view text, const UiRect& rect) {
  if (!text.empty() && rectContains(rect, ctx.mouse)) {
    // A new rect or text restarts the delay, so the tooltip waits its full 0.45 again when the
    // pointer moves from one region to the next.
    if (!(sameRect(ctx.regionRect, rect) && ctx.regionText == text)) {
      ctx.regionRect = rect;
      ctx.regionText.assign(text);
      ctx.regionSince = ctx.time;
    }
    if (ctx.time - ctx.regionSince > 0.45) {
      ctx.tooltip.assign(text);
      ctx.tooltipRect = rect;
    }
  } else if (sameRect(ctx.regionRect, rect)) {
    // Clearing the text makes the next entry into this same rect count as new and restart the
    // delay. Other regions leave it untouched, as their rects differ.
    ctx.regionText.clear();
  }
}

bool tooltipRegionActs(const UiContext& ctx, const UiRect& rect) {
  return contains(rect, ctx.mouse) || sameRect(ctx.regionRect, rect);
}

void drawTooltip(UiContext& ctx) {
  if (ctx.tooltip.empty()) return;
  const bool onWidget = ctx.lastId == ctx.lastHotId || rectContains(ctx.tooltipRect, ctx.mouse);
  if (!onWidget || !(ctx.time - ctx.hotSince > 0.45) || ctx.buttonsHeld[kLeftButton] ||
      !ctx.renderer || !ctx.regularAtlas) {
    ctx.tooltip.clear();
    return;
  }
  Renderer2D& r = *ctx.renderer;
  const int saved = currentLayer(r);
  setLayer(r, kTooltipLayer);
  const double s = ctx.scale;
  const double f = smallTextPx(ctx) + 1;
  const double bw = measureText(*ctx.regularAtlas, ctx.tooltip, f) + 14 * s, bh = 22 * s;
  const double ww = static_cast<double>(ctx.windowWidth),
               wh = static_cast<double>(ctx.windowHeight);
  double x = ctx.mouse.x + 12 * s;
  // Kept inside the right edge: at scale 1 with the mouse at 700, a box 200 wide in a window of
  // 800 would end at 912, so x becomes 596.
  if (x + bw > ww) x = std::max(4 * s, ww - bw - 4 * s);
  double y = ctx.mouse.y + 18 * s;
  // Near the bottom the box moves above the pointer: at scale 1 in a window 600 high, a mouse at
  // 570 gives y = 542 and a bottom edge at 564.
  if (ctx.mouse.y + 40 * s > wh) y = ctx.mouse.y - 28 * s;
  const UiRect box{x, y, bw, bh};
  const double radius = ctx.theme.radius * s;
  drawShadow(r, box, radius, 6 * s, withAlpha(ctx.theme.shadowColor, 0.2));
  fillRoundRect(r, box, radius, ctx.theme.tooltipFill);
  drawTextAligned(r, *ctx.regularAtlas, ctx.tooltip, box, f, ctx.theme.tooltipTextColor, 0.5);
  setLayer(r, saved);
  ctx.tooltipShown = ctx.tooltip;
  ctx.tooltip.clear();
}

void clearTooltip(UiContext& ctx) { ctx.tooltip.clear(); }

void reportLabel(UiContext& ctx, std::string_view text, const UiRect& rect) {
  if (ctx.collectLabels) {
    // Completes the collision interact just recorded. The id must match lastId and the text still
    // be empty, so an older collision keeps its own label.
    if (!ctx.labelCollisions.empty() && ctx.labelCollisions.back().id == ctx.lastId &&
        ctx.labelCollisions.back().text.empty())
      ctx.labelCollisions.back().text.assign(text);
    if (!text.empty()) ctx.labelTexts[std::string(text)] = rect;
  }
  if (ctx.labelHook && !text.empty()) ctx.labelHook(ctx.labelContext, text);
  if (ctx.helpHook && !text.empty() && hitTest(ctx, ctx.mouse, rect)) {
    const int topic = ctx.helpHook(ctx.labelContext, text);
    // A negative topic means no help for this label. Among several hits in a frame the last one
    // reported wins.
    if (topic >= 0) {
      ctx.helpIndex = topic;
      ctx.helpRect = rect;
    }
  }
}

int helpLabelIndex(const UiContext& ctx) {
  return ctx.helpIndex >= 0 ? ctx.helpIndex : ctx.lastHelpIndex;
}

double helpHoverTime(const UiContext& ctx) {
  if (ctx.helpIndex >= 0 && ctx.helpIndex == ctx.helpSeen) return ctx.time - ctx.helpSince;
  return 0;
}

}  // namespace torlen
