/*
 * Fits draggable dividers, a list/detail split and floating windows to the space they have. No
 * state is kept here: divider positions and detailOpen are written back through the caller's
 * references, while window heights and scroll offsets come from what was measured before. A change
 * that cannot show in the current frame sets ctx.needsFrame. scrollIntoView has to run while the
 * window is on windowStack and its ids are on idStack.
 */
#include "ui/widgets/splitters.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "ui/widgets/forms/forms.h"
#include "ui/widgets/widget_ids.h"

namespace torlen {

namespace {

// std::clamp is undefined when the limits cross, as they do for a window narrower than the
// caller's layout; the minimum wins then.
double pinSplitter(double v, double minimum, double maximum) {
  return std::max(minimum, std::min(maximum, v));
}

}  // namespace

bool horizontalSplitter(UiContext& ctx, std::string_view name, double& y, double x0, double x1,
                        double minimum, double maximum) {
  const double s = ctx.scale;
  const WidgetId id = joinedWidgetId(ctx, "splith", name);
  // The grab band reaches 3 scaled pixels to either side of the thin line. y is pinned only during
  // a drag, so a value out of range stays until then.
  const auto [hovered, held] = blockingArea(ctx, id, UiRect{x0, y - 3 * s, x1 - x0, 6 * s});
  if (hovered || held) ctx.cursor = curSizeNS;
  bool changed = false;
  if (held) {
    const double to = pinSplitter(ctx.mouse.y, minimum, maximum);
    if (to != y) {
      y = to;
      changed = true;
    }
  }
  fillRect(*ctx.renderer, UiRect{x0, std::round(y) - 0.5, x1 - x0, 1},
           held ? ctx.theme.accentColor : ctx.theme.lineColor);
  return changed;
}

bool verticalSplitter(UiContext& ctx, std::string_view name, double& x, double y0, double y1,
                      double minimum, double maximum) {
  const double s = ctx.scale;
  const WidgetId id = joinedWidgetId(ctx, "splitv", name);
  const auto [hovered, held] = blockingArea(ctx, id, UiRect{x - 3 * s, y0, 6 * s, y1 - y0});
  if (hovered || held) ctx.cursor = curSizeWE;
  bool changed = false;
  if (held) {
    const double to = pinSplitter(ctx.mouse.x, minimum, maximum);
    if (to != x) {
      x = to;
      changed = true;
    }
  }
  fillRect(*ctx.renderer, UiRect{std::round(x) - 0.5, y0, 1, y1 - y0},
           held ? ctx.theme.accentColor : ctx.theme.lineColor);
  return changed;
}

SidePanelSplit splitSidePanel(UiContext& ctx, const UiRect& area, double panelWidth, double gap,
                              double threshold, bool& detailOpen, std::string_view backLabel) {
  SidePanelSplit split;
  const UiRect hidden{area.x, area.y, 0, 0};
  split.panel = hidden;
  split.main = hidden;
  if (threshold <= area.w) {
    detailOpen = false;
    split.panel = UiRect{area.x, area.y, panelWidth, area.h};
    // Needs a threshold of at least panelWidth + gap: with 250 and 10, an area 900 wide leaves
    // main 640.
    split.main = UiRect{area.x + panelWidth + gap, area.y, area.w - panelWidth - gap, area.h};
    split.showPanel = split.showMain = true;
  } else if (detailOpen) {
    const double row = rowPx(ctx);
    beginArea(ctx, UiRect{area.x, area.y, area.w, row});
    if (backButton(ctx, backLabel)) {
      // The branch is already taken, so this frame still returns the detail.
      detailOpen = false;
      ctx.needsFrame = true;
    }
    popArea(ctx);
    split.main = UiRect{area.x, area.y + row + 6 * ctx.scale, area.w, area.h - row - 6 * ctx.scale};
    split.showMain = true;
  } else {
    split.panel = area;
    split.showPanel = true;
  }
  return split;
}

double fitWindowHeight(const UiContext& ctx, const UiWindow& window, double height) {
  // Written as a negation so that NaN, like 0, counts as not measured.
  if (!(window.contentHeight > 0)) return height;
  const double fit =
      std::ceil(32 * ctx.scale + window.contentHeight + 2 * insetPx(ctx) + window.footerHeight);
  if (std::isnan(fit)) return height;
  return std::min(height, fit);
}

bool scrollIntoView(UiContext& ctx, double top, double bottom) {
  if (ctx.windowStack.empty()) return true;
  const UiContext::WindowEntry& entry = ctx.windowStack.back();
  const double m = gapPx(ctx);
  // Without a scroll area there is no offset to change, so an overflow past half a pixel only asks
  // for another frame.
  if (!entry.scrolled) {
    if (bottom <= entry.content.y + entry.content.h + 0.5) return true;
    ctx.needsFrame = true;
    return false;
  }
  // The window pushes its own id right above its scroll area's, which is the scroll state's id.
  std::string winLabel = "win";
  winLabel += entry.name;
  WidgetId scrollId = 0;
  for (std::size_t i = ctx.idStack.size(); i-- > 1;)
    if (ctx.idStack[i] == widgetIdFrom(ctx.idStack[i - 1], winLabel)) {
      scrollId = ctx.idStack[i - 1];
      break;
    }
  if (scrollId == 0) return true;
  ScrollState& st = *scrollState(ctx, scrollId);
  const double viewTop = st.view.y, viewH = st.view.h;
  double d = std::max(0.0, (bottom + m) - (viewTop + viewH));
  // A span above the view, or too tall for it, is aligned by its top. With a view of 100..300 and
  // m = 8, the span 320..350 keeps d = 58, 150..450 goes from 158 to 42, and 60..80 gives -48.
  if (viewTop > top - m - d) d = top - m - viewTop;
  // The inner max keeps the limits from crossing when the content is shorter than the view.
  const double offset = std::clamp(st.offset + d, 0.0, std::max(0.0, st.contentHeight - viewH));
  if (std::abs(offset - st.offset) < 0.5) return true;
  st.offset = offset;
  ctx.needsFrame = true;
  return false;
}

}  // namespace torlen
