#include "ui/widgets/scroll.h"

#include <algorithm>
#include <cmath>

#include "ui/widgets/widget_ids.h"

namespace torlen {

namespace {

double barWidthOf(const UiContext& ctx) { return ctx.theme.scrollBarWidth * ctx.scale; }

}  // namespace

UiRect beginScroll(UiContext& ctx, std::string_view name, const UiRect& rect, Color background,
                   bool border) {
  const double s = ctx.scale;
  const WidgetId id = joinedWidgetId(ctx, "scroll", name);
  ScrollState& st = *scrollState(ctx, id);
  Renderer2D& r = *ctx.renderer;
  if (background.a > 0) fillRect(r, rect, background);
  if (border) strokeRect(r, rect, 1, ctx.theme.lineColor);

  const double view = rect.h;
  double max = st.contentHeight - view;
  double b = 0;
  if (st.contentHeight > view + 0.5) {
    b = barWidthOf(ctx);
    st.offset = std::clamp(st.offset, 0.0, max);
    const UiRect track{rect.x + rect.w - b, rect.y, b, rect.h};
    double t = rect.h / st.contentHeight * rect.h;
    if (!(t >= 24 * s)) t = 24 * s;
    const UiRect thumb{track.x + 2 * s, rect.y + st.offset / max * (rect.h - t), b - 4 * s, t};
    const Interaction in = interact(ctx, joinedWidgetId(ctx, "scrollbar", name), thumb, 1);
    if (in.pressed) {
      st.dragging = true;
      st.dragStartY = ctx.mouse.y;
      st.dragStartOffset = st.offset;
    }
    Color thumbColor = in.hovered ? ctx.theme.thumbHoverColor : ctx.theme.thumbColor;
    if (!in.held) {
      st.dragging = false;
    } else if (in.pressed || st.dragging) {
      const double travel = rect.h - t;
      double d = ctx.mouse.y - st.dragStartY;
      if (travel > 1) d /= travel;
      st.offset = std::clamp(d * max + st.dragStartOffset, 0.0, max);
      thumbColor = ctx.theme.thumbHoverColor;
    }
    fillRect(r, track, ctx.theme.trackColor);
    fillRoundRect(r, thumb, b / 2 - 2 * s, thumbColor);
  } else {
    max = std::max(0.0, st.contentHeight - view);
    st.offset = std::clamp(st.offset, 0.0, max);
  }
  st.view = rect;
  st.barShown = b > 0;
  const UiRect content{rect.x, rect.y, rect.w - b, rect.h};
  pushClip(r, content);
  beginArea(ctx, UiRect{rect.x, rect.y - st.offset, rect.w - b, 1e9});
  ctx.idStack.push_back(id);  // pushId of "scroll" + name: the state's own id
  return content;
}

void endScroll(UiContext& ctx, std::string_view name) {
  popId(ctx);
  const LayoutArea& area = currentArea(ctx);
  const double contentHeight = area.usedBottom - area.y;  // y already includes the offset
  popArea(ctx);
  popClip(*ctx.renderer);
  const WidgetId id = joinedWidgetId(ctx, "scroll", name);
  ScrollState& st = *scrollState(ctx, id);
  // A frame laid out on last frame's measures of rows that have since moved (a row added above
  // them shifts the rows' identities) is run again before it is seen; its height, taller or
  // shorter by a row, would clamp the offset of the run that follows and move every row of an
  // area scrolled to its end. Only a frame that is seen, or the last run, may shrink the area.
  const bool rerun = ctx.layoutUnsettled && ctx.holdUnsettledFrame;
  st.contentHeight = rerun ? std::max(st.contentHeight, contentHeight) : contentHeight;
  // The content was laid out as wide as the bar this frame left it; the next frame's is not.
  if ((st.contentHeight > st.view.h + 0.5) != st.barShown) ctx.layoutUnsettled = true;
  const double max = st.contentHeight - st.view.h;
  if (max > 0 && ctx.popupId == 0) {
    const double bar = st.contentHeight > st.view.h + 0.5 ? barWidthOf(ctx) : 0;
    const double amount = wheelScroll(ctx, id, st.view, 40 * ctx.scale, bar);
    st.offset = std::clamp(st.offset - amount, 0.0, max);
  }
  LayoutArea& parent = currentArea(ctx);
  parent.usedBottom = std::max(parent.usedBottom, st.view.y + st.view.h);
}

}  // namespace torlen
