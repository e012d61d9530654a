/*
 * Shows a scrollable, selectable list of text lines that the owner supplies as ascending ids and a
 * function from id to text. Each call to logView restores the scroll from an anchored line,
 * applies wheel, mouse, menu and keys to the LogViewState, then stores the anchor again and draws.
 * Because scroll and selection refer to line ids rather than indexes, they keep their place when
 * lines are added or dropped. The state also holds drags and the last double click between frames,
 * while LogViewFrame carries what lasts for one call.
 */
#include "ui/logview/logview.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "ui/logview/logview_steps.h"
#include "ui/widgets/widgets.h"

namespace torlen {

namespace {

// Works on bytes: 9 to 13 are tab, the line breaks and their neighbours. Bytes of a multibyte
// UTF-8 character are outside both ranges and so count as part of a word.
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

// Turns a thumb top, measured from the top of the track, into a scroll, the inverse of
// logThumbTop. With a view of 200, a thumb of 50 and maxScroll 600, a top at 75 gives 75 / 150 *
// 600 = 300.
double logThumbScroll(const LogGeometry& g, double at) {
  const double room = g.view.h - g.thumbH;
  if (g.maxScroll <= 0 || room <= 0) return 0;
  return std::clamp(at / room, 0.0, 1.0) * g.maxScroll;
}

}  // namespace

LogMetrics logMetrics(const UiContext& ctx) {
  LogMetrics lm;
  lm.ts = smallTextPx(ctx) + 1;
  // Whole pixels keep every line equally high: a small text size of 11 px gives ts 12 and lh
  // round(17.4) = 17.
  lm.lh = std::round(1.45 * lm.ts);
  lm.m = 4 * ctx.scale;
  return lm;
}

// Needs ids in ascending order. For an id that is gone it gives the index of the next higher one,
// or ids.size() when there is none.
std::size_t lowerBoundId(std::span<const std::int64_t> ids, std::int64_t id) {
  return static_cast<std::size_t>(std::lower_bound(ids.begin(), ids.end(), id) - ids.begin());
}

// Runs before any input of the frame. With lh 17, topLine 120 and topOffset 5, ids that run from
// 100 without gaps give 20 * 17 + 5 = 345; once ten lines drop off the front, the same line gives
// 175 and stays where it was on screen. A selection in progress suspends following, so the text
// does not move under the mouse.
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
  // Only the user's own movement changes follow: reaching the end turns it on and leaving the end
  // turns it off. New lines alone therefore never stop the following.
  if (userMoved) state.follow = state.scroll >= maxScroll - 0.5;
  if (ids.empty()) {
    // No line to anchor to: restoreLogScroll skips a negative topLine and just clamps the scroll.
    state.topLine = -1;
    state.topOffset = 0;
    return;
  }
  const auto last = static_cast<std::int64_t>(ids.size()) - 1;
  // The margins and a very low view can push the quotient past the last line, so the index is
  // clamped before it is used.
  const std::int64_t first =
      std::clamp(static_cast<std::int64_t>(std::floor(state.scroll / lh)), std::int64_t(0), last);
  state.topLine = ids[static_cast<std::size_t>(first)];
  state.topOffset = state.scroll - static_cast<double>(first) * lh;
}

LogViewStateRef newLogViewState() { return std::make_shared<LogViewState>(); }

void setLogFollow(LogViewState& state) { state.follow = true; }

// A selection is empty when anchor equals caret, so this keeps the caret where it is.
void clearLogSelection(LogViewState& state) { state.anchor = state.caret; }

// Anchor and caret may lie in either order. With lines "abc" and "defg", a selection from column 1
// of the first to column 2 of the second gives "bc", a newline and "de".
std::string logSelectedText(const LogViewState& state, std::span<const std::int64_t> ids,
                            const LogLineText& text) {
  if (state.anchor == state.caret) return {};
  const LinePos start = std::min(state.anchor, state.caret);
  const LinePos end = std::max(state.anchor, state.caret);
  std::string out;
  const std::size_t first = lowerBoundId(ids, start.line);
  for (std::size_t i = first; i < ids.size() && ids[i] <= end.line; ++i) {
    const std::string line = text(ids[i]);
    // Columns apply only to the lines they were set on. If the start line is gone, the next
    // remaining line is taken from its beginning.
    const std::size_t from = ids[i] == start.line ? logColumn(start.column, line.size()) : 0;
    const std::size_t to = ids[i] == end.line ? logColumn(end.column, line.size()) : line.size();
    if (i != first) out += '\n';
    // A column limited to a shortened line can leave nothing to copy; the line then adds only its
    // newline.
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
  // The caret goes to the end of the last line, so only that line's text has to be fetched.
  state.caret = LinePos{ids.back(), static_cast<std::int64_t>(text(ids.back()).size())};
}

namespace {

// What one frame of a log view works with: the owner's lines, the geometry, and what the mouse
// and the keys did so far.
struct LogViewFrame {
  // The references belong to the caller of logView, so a frame must not be kept after that call.
  // Changes to state go straight to the owner's object.
  UiContext& ctx;
  std::string_view name;
  LogViewState& state;
  const UiRect& rect;
  std::span<const std::int64_t> ids;
  const LogLineText& text;
  WidgetId id = 0;
  LogMetrics metrics{};
  double sb = 0;
  std::int64_t count = 0;
  LogGeometry g{};
  // Set whenever the user changed the scroll or ended a selection drag; updateLogAnchor then
  // decides anew whether to follow.
  bool userMoved = false;
  bool showNewest = false;
  UiRect newest{};
  Interaction newestIn{};
  bool trackHovered = false;
  // The text of the line last found under the mouse.
  std::string pointed{};
};

double logThumbTop(const LogViewFrame& f) {
  const LogGeometry& g = f.g;
  const UiRect& rect = f.rect;
  // Maps the scroll onto the room the thumb can travel, so it touches the track's bottom exactly
  // at maxScroll. Without overflow it stays at the top, which also avoids dividing by zero.
  return g.maxScroll > 0 ? rect.y + (rect.h - g.thumbH) * f.state.scroll / g.maxScroll : rect.y;
}

// The line under the mouse and the column in it, limited to the lines and the text.
LinePos logPositionAtMouse(LogViewFrame& f) {
  UiContext& ctx = f.ctx;
  const double lh = f.metrics.lh;
  // Needs at least one line, which the callers check. With the view at y 100, m 4, lh 17 and
  // scroll 34, a mouse at y 130 gives 60 / 17 and so line index 3. A mouse above or below the text
  // lands on the first or last line.
  const auto k = static_cast<std::int64_t>(
      std::floor((ctx.mouse.y - f.rect.y - f.metrics.m + f.state.scroll) / lh));
  const std::int64_t line =
      f.ids[static_cast<std::size_t>(std::clamp<std::int64_t>(k, 0, f.count - 1))];
  // Kept in the frame so the caller can use the same text for word and line selection without
  // fetching it again.
  f.pointed = f.text(line);
  return LinePos{line,
                 textIndexAt(*ctx.regularAtlas, f.pointed, f.metrics.ts, ctx.mouse.x - f.g.textX)};
}

LogGeometry logGeometry(const LogViewFrame& f) {
  const UiRect& rect = f.rect;
  const double s = f.ctx.scale;
  LogGeometry g{};
  g.view = rect;
  g.textRect = UiRect{rect.x, rect.y, rect.w - f.sb, rect.h};
  g.textX = rect.x + f.metrics.m + 2 * s;
  // The margin counts above and below the lines, so the last line can scroll clear of the bottom
  // edge.
  g.contentH = static_cast<double>(f.count) * f.metrics.lh + 2 * f.metrics.m;
  g.maxScroll = std::max(0.0, g.contentH - rect.h);
  return g;
}

// The "Newest lines" button shows while the view does not follow the newest line.
void logNewestButton(LogViewFrame& f) {
  UiContext& ctx = f.ctx;
  const double s = ctx.scale;
  const double w = 34 * s + textWidth(ctx, "Newest lines", smallTextPx(ctx), false);
  f.newest = UiRect{f.g.textRect.x + f.g.textRect.w - 8 * s - w,
                    f.rect.y + f.rect.h - 8 * s - 24 * s, w, 24 * s};
  // The view's name is part of the button's id, so two log views under the same parent id keep
  // separate buttons as long as their names differ.
  std::string newestLabel(f.name);
  newestLabel += "newest";
  f.newestIn = interact(ctx, widgetId(ctx, newestLabel), f.newest, 1);
  reportLabel(ctx, "Newest lines", f.newest);
  // Only turns following on. The scroll moves to the end in the next call's restoreLogScroll.
  if (f.newestIn.clicked) f.state.follow = true;
}

void logScrollBarGeometry(LogViewFrame& f) {
  LogGeometry& g = f.g;
  const UiRect& rect = f.rect;
  const double s = f.ctx.scale;
  g.track = UiRect{rect.x + rect.w - f.sb, rect.y, f.sb, rect.h};
  // The thumb shows the visible share of the content: a view of 200 over content of 800 gives 50.
  // The minimum keeps it large enough to grab in a long log.
  g.thumbH = g.contentH > rect.h ? std::max(24 * s, rect.h * rect.h / g.contentH) : rect.h;
  g.thumb = UiRect{g.track.x + 2 * s, logThumbTop(f), f.sb - 4 * s, g.thumbH};
  f.trackHovered = g.maxScroll > 0 && hovering(f.ctx, g.track);
}

// A press on the track grabs the thumb, or moves it under the mouse first.
void logTrackPress(LogViewFrame& f) {
  UiContext& ctx = f.ctx;
  LogViewState& state = f.state;
  const LogGeometry& g = f.g;
  state.thumbDrag = true;
  // logThumbDrag runs later in this same frame and moves only when the mouse differs from dragY,
  // so the press itself does not scroll a second time.
  state.dragY = ctx.mouse.y;
  if (ctx.mouse.y >= g.thumb.y && ctx.mouse.y < g.thumb.y + g.thumb.h) {
    // Keeping the distance from the thumb's top lets it move with the mouse without jumping at the
    // first drag.
    state.grabOffset = ctx.mouse.y - g.thumb.y;
    return;
  }
  // Beside the thumb, its centre goes under the mouse and the drag carries on from there, as far
  // as the ends of the track allow.
  state.grabOffset = g.thumbH / 2;
  state.scroll = logThumbScroll(g, ctx.mouse.y - f.rect.y - g.thumbH / 2);
  f.userMoved = true;
}

// A press on the text: a third click soon after a double click selects the line, a double
// click the word, a single one places the caret and starts a selection.
void logTextPress(LogViewFrame& f) {
  UiContext& ctx = f.ctx;
  LogViewState& state = f.state;
  const LinePos at = logPositionAtMouse(f);
  const std::string& pointed = f.pointed;
  if (state.lastWordTime > 0 && ctx.time < state.lastWordTime + 0.5 &&
      at.line == state.lastWordLine) {
    state.anchor = LinePos{at.line, 0};
    state.caret = LinePos{at.line, static_cast<std::int64_t>(pointed.size())};
    // Uses up the double click, so a fourth quick press does not count as another third one.
    state.lastWordTime = 0;
  } else if (ctx.doubleClicked[kLeftButton]) {
    // Grows from the clicked column to the nearest spaces on both sides: in "ab cd" column 1 gives
    // 0 to 2 and column 4 gives 3 to 5. Between two spaces the selection stays empty.
    std::size_t start = logColumn(at.column, pointed.size()), end = start;
    while (start > 0 && !isLogSpace(pointed[start - 1])) --start;
    while (end < pointed.size() && !isLogSpace(pointed[end])) ++end;
    state.anchor = LinePos{at.line, static_cast<std::int64_t>(start)};
    state.caret = LinePos{at.line, static_cast<std::int64_t>(end)};
    state.lastWordLine = at.line;
    state.lastWordTime = ctx.time;
  } else {
    state.caret = at;
    // With Shift the old anchor stays, so the press extends the selection to the new caret.
    if (!shiftHeld(ctx)) state.anchor = at;
    // Only a single press starts a drag. After a double or third click, logSelectDrag would
    // replace the caret in this same frame and lose the word or line.
    state.selecting = true;
  }
}

void logLeftPress(LogViewFrame& f) {
  setFocus(f.ctx, f.id);
  // Holding activeId keeps other widgets from reacting while the mouse drags across them. logView
  // gives it up once the button is released.
  setActive(f.ctx, f.id);
  if (f.trackHovered)
    logTrackPress(f);
  else if (f.count > 0)
    logTextPress(f);
}

void logThumbDrag(LogViewFrame& f) {
  UiContext& ctx = f.ctx;
  LogViewState& state = f.state;
  if (!ctx.buttonsHeld[kLeftButton]) {
    state.thumbDrag = false;
  } else if (ctx.mouse.y != state.dragY) {
    state.dragY = ctx.mouse.y;
    // Follows the mouse even when it leaves the track sideways, as only y counts; logThumbScroll
    // limits the result at both ends.
    state.scroll = logThumbScroll(f.g, ctx.mouse.y - f.rect.y - state.grabOffset);
    f.userMoved = true;
  }
}

// A held button extends the selection, scrolling a line a frame past the edges.
void logSelectDrag(LogViewFrame& f) {
  UiContext& ctx = f.ctx;
  LogViewState& state = f.state;
  if (!ctx.buttonsHeld[kLeftButton]) {
    state.selecting = false;
    // Following was suspended during the drag, so the release makes updateLogAnchor decide from
    // the current position whether it resumes.
    f.userMoved = true;
  } else if (f.count > 0) {
    state.caret = logPositionAtMouse(f);
    // The scroll may leave its range here; updateLogAnchor clamps it before anything is drawn.
    if (ctx.mouse.y < f.rect.y) state.scroll -= f.metrics.lh;
    if (ctx.mouse.y > f.rect.y + f.rect.h) state.scroll += f.metrics.lh;
    f.userMoved = true;
    // Asks for another frame even when the mouse is still, or scrolling past an edge would stop
    // until the next input.
    ctx.needsFrame = true;
  }
}

// A right click outside the selection selects the line under the mouse; either way the menu
// opens.
void logRightPress(LogViewFrame& f, const std::string& menuName) {
  UiContext& ctx = f.ctx;
  LogViewState& state = f.state;
  setFocus(ctx, f.id);
  const LinePos at = logPositionAtMouse(f);
  const LinePos start = std::min(state.anchor, state.caret);
  const LinePos end = std::max(state.anchor, state.caret);
  // A right click inside the selection keeps it, so Copy in the menu still applies to it.
  if (start == end || at < start || at > end) {
    state.anchor = LinePos{at.line, 0};
    state.caret = LinePos{at.line, static_cast<std::int64_t>(f.pointed.size())};
  }
  openContextMenu(ctx, menuName, ctx.mouse);
  // Marks the press as used, so code later in the frame does not handle it as well.
  ctx.buttonsPressed[kRightButton] = false;
}

LogViewAction logContextMenu(LogViewFrame& f, std::string_view helpTopic,
                             std::string_view extraItem) {
  UiContext& ctx = f.ctx;
  LogViewState& state = f.state;
  LogViewAction action = lvNone;
  std::string menuName(f.name);
  menuName += "menu";
  if (f.count > 0 && rightClickedOn(ctx, f.g.textRect)) logRightPress(f, menuName);
  // The help topic stands as the label prefix only while this menu's items run. The caller's
  // prefix is put back whether or not the menu is open.
  std::string savedTopic = std::move(ctx.menuLabelPrefix);
  ctx.menuLabelPrefix = helpTopic;
  if (beginContextMenu(ctx, menuName, 190 * ctx.scale, false)) {
    const bool any = f.count > 0;
    if (menuItem(ctx, "Copy", "Ctrl+C", state.anchor != state.caret, false, icCopy))
      putLogClipboard(ctx, logSelectedText(state, f.ids, f.text));
    if (menuItem(ctx, "Copy All", {}, any)) putLogClipboard(ctx, logAllText(f.ids, f.text));
    if (menuItem(ctx, "Select All", "Ctrl+A", any)) logSelectAll(state, f.ids, f.text);
    menuSeparator(ctx);
    // Clearing is left to the owner: the view only returns the action and changes neither the
    // lines nor its state.
    if (menuItem(ctx, "Clear", {}, any, false, icDelete)) action = lvClear;
    if (!extraItem.empty()) {
      menuSeparator(ctx);
      if (menuItem(ctx, extraItem, {}, true, false, icOpen)) action = lvExtra;
    }
    endMenu(ctx);
  }
  ctx.menuLabelPrefix = std::move(savedTopic);
  return action;
}

// One key of the focused view; false when the view leaves it to others.
bool logKey(LogViewFrame& f, const KeyPress& k) {
  LogViewState& state = f.state;
  const double lh = f.metrics.lh;
  // A page keeps one line in sight for orientation: a view of 200 with lh 17 moves by 183. A very
  // low view still moves by a whole line.
  const double page = std::max(lh, f.rect.h - lh);
  const bool command = (k.modifiers & 2) != 0 || (k.modifiers & 8) != 0;
  switch (k.key) {
    case keyA:
      if (!command) return false;
      logSelectAll(state, f.ids, f.text);
      return true;
    case keyC:
      if (!command) return false;
      // The key counts as handled even with nothing selected, and the clipboard then keeps its
      // content.
      if (state.anchor != state.caret)
        putLogClipboard(f.ctx, logSelectedText(state, f.ids, f.text));
      return true;
    case keyEscape:
      // Without a selection Escape has nothing to do here and stays in the queue for others.
      if (state.anchor == state.caret) return false;
      state.anchor = state.caret;
      return true;
    case keyHome:
      state.scroll = 0;
      break;
    case keyEnd:
      state.scroll = f.g.maxScroll;
      break;
    case keyPageUp:
      // This and the steps below may overshoot either end; updateLogAnchor clamps the scroll after
      // all keys have run.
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
      return false;
  }
  f.userMoved = true;
  return true;
}

void logKeys(LogViewFrame& f) {
  UiContext& ctx = f.ctx;
  // Packs the unhandled keys to the front in their old order. kept never passes the key being
  // read, so no key is overwritten before its turn, and the resize waits until the loop is done.
  std::size_t kept = 0;
  for (const KeyPress& k : ctx.keys)
    if (!logKey(f, k)) ctx.keys[kept++] = k;
  ctx.keys.resize(kept);
}

void drawLogSelection(LogViewFrame& f, std::int64_t line, const std::string& body, double y,
                      const Color& band) {
  GlyphAtlas& atlas = *f.ctx.regularAtlas;
  const double ts = f.metrics.ts;
  const LinePos start = std::min(f.state.anchor, f.state.caret);
  const LinePos end = std::max(f.state.anchor, f.state.caret);
  const std::string_view view(body);
  const double x0 =
      line == start.line
          ? measureText(atlas, view.substr(0, logColumn(start.column, body.size())), ts)
          : 0;
  // A line the selection runs past gets the width of a space more, which shows that its line break
  // is selected and makes an empty line visible.
  const double x1 = line == end.line
                        ? measureText(atlas, view.substr(0, logColumn(end.column, body.size())), ts)
                        : measureText(atlas, view, ts) + measureText(atlas, " ", ts);
  if (x0 < x1) fillRect(*f.ctx.renderer, UiRect{f.g.textX + x0, y, x1 - x0, f.metrics.lh}, band);
}

// The visible lines with the selection under them; a line cut off at the right shows whole
// in a tooltip.
void drawLogLines(LogViewFrame& f, const LogLineColor& colour, bool focused) {
  UiContext& ctx = f.ctx;
  const LogViewState& state = f.state;
  const Theme& t = ctx.theme;
  GlyphAtlas& atlas = *ctx.regularAtlas;
  const double ts = f.metrics.ts, lh = f.metrics.lh, m = f.metrics.m;
  const double ascent = 0.8 * fontAscent(atlas, ts);
  // Draws only lines that can be in view. With scroll 345, m 4, lh 17 and a height of 200 these
  // are indexes 20 to 33; the clip cuts off what sticks out.
  const auto k0 = std::max<std::int64_t>(0, std::int64_t(std::floor((state.scroll - m) / lh)));
  const auto k1 =
      std::min<std::int64_t>(f.count - 1, std::int64_t(std::ceil((state.scroll + f.rect.h) / lh)));
  const LinePos start = std::min(state.anchor, state.caret);
  const LinePos end = std::max(state.anchor, state.caret);
  const bool hasSelection = start != end;
  const Color band = withAlpha(t.selectionFill, focused ? t.selectionFill.a : 0.6);
  const double textRight = f.g.textRect.x + f.g.textRect.w;
  const bool overNewest = f.showNewest && f.newestIn.hovered;
  for (std::int64_t k = k0; k <= k1; ++k) {
    const std::int64_t line = f.ids[static_cast<std::size_t>(k)];
    const std::string body = f.text(line);
    const double y = f.rect.y + m + static_cast<double>(k) * lh - state.scroll;
    if (hasSelection && line >= start.line && line <= end.line)
      drawLogSelection(f, line, body, y, band);
    drawText(*ctx.renderer, atlas, body, f.g.textX, y + (lh - ts) / 2 + ascent, ts, colour(line));
    const UiRect lineRect{f.g.textRect.x, y, f.g.textRect.w, lh};
    // Just the line under the mouse reaches tooltipRegion, and only if its text runs past the
    // right edge. During a selection or over the newest button no line tooltip starts.
    if (!state.selecting && !overNewest && ctx.mouse.x >= lineRect.x &&
        ctx.mouse.x < lineRect.x + lineRect.w && ctx.mouse.y >= y && ctx.mouse.y < y + lh &&
        measureText(atlas, body, ts) > textRight - f.g.textX)
      tooltipRegion(ctx, body, lineRect);
  }
}

void drawLogNewest(LogViewFrame& f) {
  UiContext& ctx = f.ctx;
  Renderer2D& r = *ctx.renderer;
  const Theme& t = ctx.theme;
  const double s = ctx.scale;
  const UiRect& newest = f.newest;
  drawShadow(r, newest, 12 * s, 6 * s, withAlpha(t.shadowColor, 0.2));
  fillRoundRect(r, newest, 12 * s, f.newestIn.hovered ? t.accentHoverColor : t.accentColor);
  drawIcon(r, icChevronDown, UiRect{newest.x + 10 * s, newest.y + 5 * s, 14 * s, 14 * s},
           t.onAccentTextColor, 1);
  drawUiText(ctx, "Newest lines", UiRect{newest.x + 26 * s, newest.y, newest.w - 30 * s, 24 * s},
             t.onAccentTextColor, 0, smallTextPx(ctx), false);
}

void drawLogView(LogViewFrame& f, const LogLineColor& colour, std::string_view emptyText,
                 bool focused) {
  UiContext& ctx = f.ctx;
  Renderer2D& r = *ctx.renderer;
  const Theme& t = ctx.theme;
  const UiRect& rect = f.rect;
  const double ts = f.metrics.ts, lh = f.metrics.lh, m = f.metrics.m;
  fillRect(r, rect, t.buttonFill);
  // Keeps long lines off the scroll bar. The clip has to be popped before the track and thumb are
  // drawn, since they lie outside textRect.
  pushClip(r, f.g.textRect);
  const double ascent = 0.8 * fontAscent(*ctx.regularAtlas, ts);
  if (f.count == 0 && !emptyText.empty()) {
    drawText(r, *ctx.regularAtlas, emptyText, f.g.textX, rect.y + m + (lh - ts) / 2 + ascent, ts,
             t.dimTextColor);
  }
  if (f.count > 0) drawLogLines(f, colour, focused);
  popClip(r);
  if (f.g.maxScroll > 0) {
    fillRect(r, f.g.track, t.trackColor);
    fillRoundRect(r, f.g.thumb, f.sb / 2 - 2 * ctx.scale,
                  f.state.thumbDrag || f.trackHovered ? t.thumbHoverColor : t.thumbColor);
  }
  // Drawn after the lines so that it lies on top of them.
  if (f.showNewest) drawLogNewest(f);
  strokeRect(r, rect, 1, focused ? withAlpha(t.accentColor, 0.6) : t.lineColor);
}

}  // namespace

LogViewAction logView(UiContext& ctx, std::string_view name, LogViewState& state,
                      const UiRect& rect, std::span<const std::int64_t> ids,
                      const LogLineText& text, const LogLineColor& colour,
                      std::string_view emptyText, std::string_view helpTopic,
                      std::string_view extraItem) {
  LogViewFrame f{ctx, name, state, rect, ids, text};
  f.id = widgetId(ctx, name);
  addFocusable(ctx, f.id);
  f.metrics = logMetrics(ctx);
  f.sb = ctx.theme.scrollBarWidth * ctx.scale;
  f.count = static_cast<std::int64_t>(ids.size());
  f.g = logGeometry(f);
  // Must come before wheel, mouse and keys, which all change the scroll relative to this frame's
  // lines and geometry.
  restoreLogScroll(state, ids, f.metrics.lh, f.g.maxScroll);

  const bool viewHovered = hovering(ctx, rect);
  if (hovering(ctx, f.g.textRect) && f.count > 0) ctx.cursor = curIBeam;
  // While any popup is open the wheel is left alone, so the log does not scroll beneath it.
  if (ctx.popupId == 0 && f.g.maxScroll > 0) {
    const double amount = wheelScroll(ctx, f.id, rect, 3 * f.metrics.lh, f.sb);
    if (amount != 0) {
      state.scroll -= amount;
      f.userMoved = true;
    }
  }
  f.showNewest = !state.follow && f.g.maxScroll > 0;
  if (f.showNewest) logNewestButton(f);
  logScrollBarGeometry(f);

  // The newest button has already called interact, so a press on it holds activeId and does not
  // also count as a press on the text below it.
  if (ctx.buttonsPressed[kLeftButton] && viewHovered && (ctx.activeId == 0 || ctx.activeId == f.id))
    logLeftPress(f);
  // Both drags run in the frame of the press too, so a press and release that arrive together
  // still end the drag.
  if (state.thumbDrag) logThumbDrag(f);
  if (state.selecting) logSelectDrag(f);
  const LogViewAction action = logContextMenu(f, helpTopic, extraItem);
  const bool focused = hasFocus(ctx, f.id);
  if (focused) logKeys(f);

  updateLogAnchor(state, ids, f.metrics.lh, f.g.maxScroll, f.userMoved);
  // Input may have changed the scroll since logScrollBarGeometry placed the thumb, so its top is
  // worked out again before drawing.
  f.g.thumb.y = logThumbTop(f);
  drawLogView(f, colour, emptyText, focused);

  if (ctx.activeId == f.id && !ctx.buttonsHeld[kLeftButton]) ctx.activeId = 0;
  // The button and the menu may have left their own rect and id here. Setting the view's makes a
  // following tooltipLast refer to the whole log view.
  ctx.lastRect = rect;
  ctx.lastId = f.id;
  return action;
}

}  // namespace torlen
