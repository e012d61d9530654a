#include "ui/logview/logview.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "ui/logview/logview_steps.h"
#include "ui/widgets/widgets.h"

namespace torlen {

namespace {

bool isLogSpace(char c) { return (c >= 9 && c <= 13) || c == ' '; }

// A column of the owner's may lie past a line it has since shortened: every slice is limited
// to the text first.
std::size_t logColumn(std::int64_t column, std::size_t length) {
  return static_cast<std::size_t>(std::clamp<std::int64_t>(column, 0, std::int64_t(length)));
}

void putLogClipboard(UiContext& ctx, const std::string& text) {
  if (ctx.window) setClipboardText(*ctx.window, text);
}

struct LogGeometry {
  UiRect view, textRect, track, thumb;
  double textX = 0, contentH = 0, maxScroll = 0, thumbH = 0;
};

double logThumbScroll(const LogGeometry& g, double at) {
  const double room = g.view.h - g.thumbH;
  if (g.maxScroll <= 0 || room <= 0) return 0;
  return std::clamp(at / room, 0.0, 1.0) * g.maxScroll;
}

}  // namespace

LogMetrics logMetrics(const UiContext& ctx) {
  LogMetrics lm;
  lm.ts = smallTextPx(ctx) + 1;
  lm.lh = std::round(1.45 * lm.ts);
  lm.m = 4 * ctx.scale;
  return lm;
}

std::size_t lowerBoundId(std::span<const std::int64_t> ids, std::int64_t id) {
  return static_cast<std::size_t>(std::lower_bound(ids.begin(), ids.end(), id) - ids.begin());
}

void restoreLogScroll(LogViewState& state, std::span<const std::int64_t> ids, double lh,
                      double maxScroll) {
  if (state.follow && !state.selecting)
    state.scroll = maxScroll;
  else if (state.topLine >= 0)
    state.scroll = static_cast<double>(lowerBoundId(ids, state.topLine)) * lh + state.topOffset;
  state.scroll = std::clamp(state.scroll, 0.0, maxScroll);
}

void updateLogAnchor(LogViewState& state, std::span<const std::int64_t> ids, double lh,
                     double maxScroll, bool userMoved) {
  state.scroll = std::clamp(state.scroll, 0.0, maxScroll);
  if (userMoved) state.follow = state.scroll >= maxScroll - 0.5;
  if (ids.empty()) {
    state.topLine = -1;
    state.topOffset = 0;
    return;
  }
  const auto last = static_cast<std::int64_t>(ids.size()) - 1;
  const std::int64_t first =
      std::clamp(static_cast<std::int64_t>(std::floor(state.scroll / lh)), std::int64_t(0), last);
  state.topLine = ids[static_cast<std::size_t>(first)];
  state.topOffset = state.scroll - static_cast<double>(first) * lh;
}

LogViewStateRef newLogViewState() { return std::make_shared<LogViewState>(); }

void setLogFollow(LogViewState& state) { state.follow = true; }

void clearLogSelection(LogViewState& state) { state.anchor = state.caret; }

std::string logSelectedText(const LogViewState& state, std::span<const std::int64_t> ids,
                            const LogLineText& text) {
  if (state.anchor == state.caret) return {};
  const LinePos start = std::min(state.anchor, state.caret);
  const LinePos end = std::max(state.anchor, state.caret);
  std::string out;
  const std::size_t first = lowerBoundId(ids, start.line);
  for (std::size_t i = first; i < ids.size() && ids[i] <= end.line; ++i) {
    const std::string line = text(ids[i]);
    const std::size_t from = ids[i] == start.line ? logColumn(start.column, line.size()) : 0;
    const std::size_t to = ids[i] == end.line ? logColumn(end.column, line.size()) : line.size();
    if (i != first) out += '\n';
    if (from < to) out.append(line, from, to - from);
  }
  return out;
}

std::string logAllText(std::span<const std::int64_t> ids, const LogLineText& text) {
  std::string out;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i > 0) out += '\n';
    out += text(ids[i]);
  }
  return out;
}

void logSelectAll(LogViewState& state, std::span<const std::int64_t> ids, const LogLineText& text) {
  if (ids.empty()) return;
  state.anchor = LinePos{ids.front(), 0};
  state.caret = LinePos{ids.back(), static_cast<std::int64_t>(text(ids.back()).size())};
}

LogViewAction logView(UiContext& ctx, std::string_view name, LogViewState& state,
                      const UiRect& rect, std::span<const std::int64_t> ids,
                      const LogLineText& text, const LogLineColor& colour,
                      std::string_view emptyText, std::string_view helpTopic,
                      std::string_view extraItem) {
  const double s = ctx.scale;
  const Theme& t = ctx.theme;
  Renderer2D& r = *ctx.renderer;
  GlyphAtlas& atlas = *ctx.regularAtlas;
  const WidgetId id = widgetId(ctx, name);
  addFocusable(ctx, id);

  // Plain names, not a structured binding, so the lambdas below can capture them.
  const LogMetrics metrics = logMetrics(ctx);
  const double ts = metrics.ts, lh = metrics.lh, m = metrics.m;
  const double sb = t.scrollBarWidth * s;
  const auto count = static_cast<std::int64_t>(ids.size());
  LogGeometry g;
  g.view = rect;
  g.textRect = UiRect{rect.x, rect.y, rect.w - sb, rect.h};
  g.textX = rect.x + m + 2 * s;
  g.contentH = static_cast<double>(count) * lh + 2 * m;
  g.maxScroll = std::max(0.0, g.contentH - rect.h);
  restoreLogScroll(state, ids, lh, g.maxScroll);
  bool userMoved = false;

  const bool viewHovered = hovering(ctx, rect);
  const bool textHovered = hovering(ctx, g.textRect);
  if (textHovered && count > 0) ctx.cursor = curIBeam;

  if (ctx.popupId == 0 && g.maxScroll > 0) {
    const double amount = wheelScroll(ctx, id, rect, 3 * lh, sb);
    if (amount != 0) {
      state.scroll -= amount;
      userMoved = true;
    }
  }

  const bool showNewest = !state.follow && g.maxScroll > 0;
  UiRect newest;
  Interaction newestIn;
  if (showNewest) {
    const double w = 34 * s + textWidth(ctx, "Newest lines", smallTextPx(ctx), false);
    newest = UiRect{g.textRect.x + g.textRect.w - 8 * s - w, rect.y + rect.h - 8 * s - 24 * s, w,
                    24 * s};
    std::string newestLabel(name);
    newestLabel += "newest";
    newestIn = interact(ctx, widgetId(ctx, newestLabel), newest, 1);
    reportLabel(ctx, "Newest lines", newest);
    if (newestIn.clicked) state.follow = true;
  }

  g.track = UiRect{rect.x + rect.w - sb, rect.y, sb, rect.h};
  g.thumbH = g.contentH > rect.h ? std::max(24 * s, rect.h * rect.h / g.contentH) : rect.h;
  const auto thumbTop = [&] {
    return g.maxScroll > 0 ? rect.y + (rect.h - g.thumbH) * state.scroll / g.maxScroll : rect.y;
  };
  g.thumb = UiRect{g.track.x + 2 * s, thumbTop(), sb - 4 * s, g.thumbH};
  const bool trackHovered = g.maxScroll > 0 && hovering(ctx, g.track);

  // The line under the mouse and the column in it, limited to the lines and the text.
  std::string pointed;
  const auto positionAtMouse = [&] {
    const auto k =
        static_cast<std::int64_t>(std::floor((ctx.mouse.y - rect.y - m + state.scroll) / lh));
    const std::int64_t line =
        ids[static_cast<std::size_t>(std::clamp<std::int64_t>(k, 0, count - 1))];
    pointed = text(line);
    return LinePos{line, textIndexAt(atlas, pointed, ts, ctx.mouse.x - g.textX)};
  };

  if (ctx.buttonsPressed[kLeftButton] && viewHovered && (ctx.activeId == 0 || ctx.activeId == id)) {
    setFocus(ctx, id);
    setActive(ctx, id);
    if (trackHovered) {
      state.thumbDrag = true;
      state.dragY = ctx.mouse.y;
      if (ctx.mouse.y >= g.thumb.y && ctx.mouse.y < g.thumb.y + g.thumb.h) {
        state.grabOffset = ctx.mouse.y - g.thumb.y;
      } else {
        state.grabOffset = g.thumbH / 2;
        state.scroll = logThumbScroll(g, ctx.mouse.y - rect.y - g.thumbH / 2);
        userMoved = true;
      }
    } else if (count > 0) {
      const LinePos at = positionAtMouse();
      if (state.lastWordTime > 0 && ctx.time < state.lastWordTime + 0.5 &&
          at.line == state.lastWordLine) {
        state.anchor = LinePos{at.line, 0};
        state.caret = LinePos{at.line, static_cast<std::int64_t>(pointed.size())};
        state.lastWordTime = 0;
      } else if (ctx.doubleClicked[kLeftButton]) {
        std::size_t start = logColumn(at.column, pointed.size()), end = start;
        while (start > 0 && !isLogSpace(pointed[start - 1])) --start;
        while (end < pointed.size() && !isLogSpace(pointed[end])) ++end;
        state.anchor = LinePos{at.line, static_cast<std::int64_t>(start)};
        state.caret = LinePos{at.line, static_cast<std::int64_t>(end)};
        state.lastWordLine = at.line;
        state.lastWordTime = ctx.time;
      } else {
        state.caret = at;
        if (!shiftHeld(ctx)) state.anchor = at;
        state.selecting = true;
      }
    }
  }

  if (state.thumbDrag) {
    if (!ctx.buttonsHeld[kLeftButton]) {
      state.thumbDrag = false;
    } else if (ctx.mouse.y != state.dragY) {
      state.dragY = ctx.mouse.y;
      state.scroll = logThumbScroll(g, ctx.mouse.y - rect.y - state.grabOffset);
      userMoved = true;
    }
  }

  if (state.selecting) {
    if (!ctx.buttonsHeld[kLeftButton]) {
      state.selecting = false;
      userMoved = true;
    } else if (count > 0) {
      state.caret = positionAtMouse();
      if (ctx.mouse.y < rect.y) state.scroll -= lh;
      if (ctx.mouse.y > rect.y + rect.h) state.scroll += lh;
      userMoved = true;
      ctx.needsFrame = true;
    }
  }

  LogViewAction action = lvNone;
  std::string menuName(name);
  menuName += "menu";
  if (count > 0 && rightClickedOn(ctx, g.textRect)) {
    setFocus(ctx, id);
    const LinePos at = positionAtMouse();
    const LinePos start = std::min(state.anchor, state.caret);
    const LinePos end = std::max(state.anchor, state.caret);
    if (start == end || at < start || at > end) {
      state.anchor = LinePos{at.line, 0};
      state.caret = LinePos{at.line, static_cast<std::int64_t>(pointed.size())};
    }
    openContextMenu(ctx, menuName, ctx.mouse);
    ctx.buttonsPressed[kRightButton] = false;
  }
  std::string savedTopic = std::move(ctx.menuLabelPrefix);
  ctx.menuLabelPrefix = helpTopic;
  if (beginContextMenu(ctx, menuName, 190 * s, false)) {
    const bool any = count > 0;
    if (menuItem(ctx, "Copy", "Ctrl+C", state.anchor != state.caret, false, icCopy))
      putLogClipboard(ctx, logSelectedText(state, ids, text));
    if (menuItem(ctx, "Copy All", {}, any)) putLogClipboard(ctx, logAllText(ids, text));
    if (menuItem(ctx, "Select All", "Ctrl+A", any)) logSelectAll(state, ids, text);
    menuSeparator(ctx);
    if (menuItem(ctx, "Clear", {}, any, false, icDelete)) action = lvClear;
    if (!extraItem.empty()) {
      menuSeparator(ctx);
      if (menuItem(ctx, extraItem, {}, true, false, icOpen)) action = lvExtra;
    }
    endMenu(ctx);
  }
  ctx.menuLabelPrefix = std::move(savedTopic);

  const bool focused = hasFocus(ctx, id);
  if (focused) {
    const double page = std::max(lh, rect.h - lh);
    std::size_t kept = 0;
    for (const KeyPress& k : ctx.keys) {
      const bool command = (k.modifiers & 2) != 0 || (k.modifiers & 8) != 0;
      bool handled = true;
      switch (k.key) {
        case keyA:
          if (command)
            logSelectAll(state, ids, text);
          else
            handled = false;
          break;
        case keyC:
          if (!command)
            handled = false;
          else if (state.anchor != state.caret)
            putLogClipboard(ctx, logSelectedText(state, ids, text));
          break;
        case keyEscape:
          if (state.anchor != state.caret)
            state.anchor = state.caret;
          else
            handled = false;
          break;
        case keyHome:
          state.scroll = 0;
          break;
        case keyEnd:
          state.scroll = g.maxScroll;
          break;
        case keyPageUp:
          state.scroll -= page;
          break;
        case keyPageDown:
          state.scroll += page;
          break;
        case keyUp:
          state.scroll -= lh;
          break;
        case keyDown:
          state.scroll += lh;
          break;
        default:
          handled = false;
      }
      if (handled && k.key != keyA && k.key != keyC && k.key != keyEscape) userMoved = true;
      if (!handled) ctx.keys[kept++] = k;
    }
    ctx.keys.resize(kept);
  }

  updateLogAnchor(state, ids, lh, g.maxScroll, userMoved);
  g.thumb.y = thumbTop();

  fillRect(r, rect, t.buttonFill);
  pushClip(r, g.textRect);
  const double ascent = 0.8 * fontAscent(atlas, ts);
  if (count == 0 && !emptyText.empty()) {
    drawText(r, atlas, emptyText, g.textX, rect.y + m + (lh - ts) / 2 + ascent, ts, t.dimTextColor);
  }
  if (count > 0) {
    const auto k0 = std::max<std::int64_t>(0, std::int64_t(std::floor((state.scroll - m) / lh)));
    const auto k1 =
        std::min<std::int64_t>(count - 1, std::int64_t(std::ceil((state.scroll + rect.h) / lh)));
    const LinePos start = std::min(state.anchor, state.caret);
    const LinePos end = std::max(state.anchor, state.caret);
    const bool hasSelection = start != end;
    const Color band = withAlpha(t.selectionFill, focused ? t.selectionFill.a : 0.6);
    const double textRight = g.textRect.x + g.textRect.w;
    const bool overNewest = showNewest && newestIn.hovered;
    for (std::int64_t k = k0; k <= k1; ++k) {
      const std::int64_t line = ids[static_cast<std::size_t>(k)];
      const std::string body = text(line);
      const double y = rect.y + m + static_cast<double>(k) * lh - state.scroll;
      if (hasSelection && line >= start.line && line <= end.line) {
        const std::string_view view(body);
        const double x0 =
            line == start.line
                ? measureText(atlas, view.substr(0, logColumn(start.column, body.size())), ts)
                : 0;
        const double x1 =
            line == end.line
                ? measureText(atlas, view.substr(0, logColumn(end.column, body.size())), ts)
                : measureText(atlas, view, ts) + measureText(atlas, " ", ts);
        if (x0 < x1) fillRect(r, UiRect{g.textX + x0, y, x1 - x0, lh}, band);
      }
      drawText(r, atlas, body, g.textX, y + (lh - ts) / 2 + ascent, ts, colour(line));
      const UiRect lineRect{g.textRect.x, y, g.textRect.w, lh};
      if (!state.selecting && !overNewest && ctx.mouse.x >= lineRect.x &&
          ctx.mouse.x < lineRect.x + lineRect.w && ctx.mouse.y >= y && ctx.mouse.y < y + lh &&
          measureText(atlas, body, ts) > textRight - g.textX)
        tooltipRegion(ctx, body, lineRect);
    }
  }
  popClip(r);

  if (g.maxScroll > 0) {
    fillRect(r, g.track, t.trackColor);
    fillRoundRect(r, g.thumb, sb / 2 - 2 * s,
                  state.thumbDrag || trackHovered ? t.thumbHoverColor : t.thumbColor);
  }
  if (showNewest) {
    drawShadow(r, newest, 12 * s, 6 * s, withAlpha(t.shadowColor, 0.2));
    fillRoundRect(r, newest, 12 * s, newestIn.hovered ? t.accentHoverColor : t.accentColor);
    drawIcon(r, icChevronDown, UiRect{newest.x + 10 * s, newest.y + 5 * s, 14 * s, 14 * s},
             t.onAccentTextColor, 1);
    drawUiText(ctx, "Newest lines", UiRect{newest.x + 26 * s, newest.y, newest.w - 30 * s, 24 * s},
               t.onAccentTextColor, 0, smallTextPx(ctx), false);
  }
  strokeRect(r, rect, 1, focused ? withAlpha(t.accentColor, 0.6) : t.lineColor);

  if (ctx.activeId == id && !ctx.buttonsHeld[kLeftButton]) ctx.activeId = 0;
  ctx.lastRect = rect;
  ctx.lastId = id;
  return action;
}

}  // namespace torlen
