/*
 * Lays out and draws text widgets: wrapped paragraphs, single-row labels and text with clickable
 * links. wrapTextInto cuts text into views, paragraph and label reserve a rect with nextRect and
 * draw into it, and linkLine draws a line with its links and returns the target clicked. Wrapping
 * comes before nextRect because the line count sets the height. Layout, theme, renderer and the
 * last widget's rect are all shared through the UiContext. Line buffers are reused per thread and
 * hold views, so they are good only while the text they were cut from lives.
 */
#include <algorithm>
#include <charconv>
#include <cmath>

#include "base/utf8.h"
#include "ui/widgets/text.h"
#include "ui/widgets/text_walk.h"

namespace torlen {

namespace {

// Zero, a negative size or NaN selects the context's normal text size.
double resolved(const UiContext& ctx, double size) { return size > 0 ? size : textPx(ctx); }

// Walks text into pen, reading the byte 0x01 as a space.
void walk(TextPen& pen, std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const char32_t cp = nextLenientCodePoint(text, i);
    pen.add(cp == 1 ? U' ' : cp);
  }
}

// The integer part of y in decimal, without converting to an integer type.
std::string integerPart(double y) {
  // The longest finite double has 309 digits before the point, so the buffer is large enough.
  // Adding 0.0 turns negative zero into zero: -0.4 gives "0", not "-0".
  char buf[512];
  const auto res =
      std::to_chars(buf, buf + sizeof buf, std::trunc(y) + 0.0, std::chars_format::fixed, 0);
  return std::string(buf, res.ptr);
}

std::string spacesRestored(std::string_view line) {
  std::string out(line);
  std::replace(out.begin(), out.end(), '\x01', ' ');
  return out;
}

}  // namespace

// Greedy wrapping at spaces and newlines. The lines are views into text, which must outlive them.
// At least one line results, even for empty text, and a trailing newline adds an empty one.
void wrapTextInto(UiContext& ctx, std::string_view text, double maxWidth, double size, bool bold,
                  std::vector<std::string_view>& lines) {
  const double s = resolved(ctx, size);
  GlyphAtlas& atlas = bold ? *ctx.boldAtlas : *ctx.regularAtlas;
  lines.clear();
  std::size_t start = 0;
  while (true) {
    const std::size_t nl = text.find('\n', start);
    const std::string_view piece =
        text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    // The current line is piece[from, to): words follow each other with one space between, so
    // a line is always a run of the piece. Its width is kept as a running pen; a candidate
    // continues it.
    std::size_t from = 0, to = 0;
    TextPen pen(atlas, s);
    std::size_t w0 = 0;
    while (true) {
      const std::size_t sp = piece.find(' ', w0);
      const std::string_view word =
          piece.substr(w0, sp == std::string_view::npos ? std::string_view::npos : sp - w0);
      const bool empty = to == from;
      TextPen candidate = pen;
      if (empty) {
        candidate = TextPen(atlas, s);
        walk(candidate, word);
      } else {
        candidate.add(U' ');
        walk(candidate, word);
      }
      // The first word of a line is taken whatever its width, so a word that is too long overflows
      // on its own line and is not split. With room for five equal characters, "ab cd ef" grows to
      // [0, 5), then "ef" fails, "ab cd" is pushed and the next line starts at 6.
      if (candidate.width <= maxWidth || empty) {
        // While the line is empty its start moves to the current word, which drops leading spaces.
        if (empty) from = w0;
        to = w0 + word.size();
        pen = candidate;
      } else {
        lines.push_back(piece.substr(from, to - from));
        from = w0;
        to = w0 + word.size();
        pen = TextPen(atlas, s);
        walk(pen, word);
      }
      if (sp == std::string_view::npos) break;
      w0 = sp + 1;
    }
    lines.push_back(piece.substr(from, to - from));
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
}

std::vector<std::string> wrapText(UiContext& ctx, std::string_view text, double maxWidth,
                                  double size, bool bold) {
  std::vector<std::string_view> views;
  wrapTextInto(ctx, text, maxWidth, size, bold, views);
  return {views.begin(), views.end()};
}

// The test for "://" comes first, so such a target is shown whole even if it begins with '#'.
// "#setup" gives "setup".
std::string linkTooltip(std::string_view target) {
  if (target.find("://") != std::string_view::npos) return std::string(target);
  if (!target.empty() && target.front() == '#') return std::string(target.substr(1));
  return "Open the folder";
}

// Alternates plain runs and links from left to right, moving x by each measured width. For "see
// docs now" with the link "docs" it draws "see ", the link at byte 4, then " now". The result is
// empty when no link was clicked.
std::string linkLine(UiContext& ctx, std::string_view line, double x, double baseline, double size,
                     Color c, const std::vector<TextLink>& links, std::string_view idTag) {
  GlyphAtlas& atlas = *ctx.regularAtlas;
  Renderer2D& r = *ctx.renderer;
  const double ascent = fontAscent(atlas, size), descent = fontDescent(atlas, size);
  std::string result;
  std::size_t pos = 0;
  while (pos < line.size()) {
    std::size_t best = std::string_view::npos;
    const TextLink* link = nullptr;
    for (const TextLink& l : links) {
      // An empty link text would match at pos without moving it on, and the loop would not end.
      if (l.text.empty()) continue;
      const std::size_t at = line.find(l.text, pos);
      // The leftmost match wins; at the same position the link listed first does, even if a later
      // one is longer.
      if (at != std::string_view::npos && (best == std::string_view::npos || at < best)) {
        best = at;
        link = &l;
      }
    }
    if (!link) {
      drawText(r, atlas, line.substr(pos), x, baseline, size, c);
      break;
    }
    const std::string_view plain = line.substr(pos, best - pos);
    drawText(r, atlas, plain, x, baseline, size, c);
    x += measureText(atlas, plain, size);
    const double w = measureText(atlas, link->text, size);
    std::string key = "link";
    key.append(idTag);
    key.append(link->target);
    // The byte offset in the line keeps two links to the same target apart.
    const WidgetId id = widgetIdNum(ctx, key, static_cast<std::int64_t>(best));
    // The descent is subtracted as a negative number: 12 and -3 give a height of 15.
    const UiRect rect{x, baseline - ascent, w, ascent - descent};
    const Interaction in = interact(ctx, id, rect, 1);
    const Color accent = ctx.theme.accentColor;
    drawText(r, atlas, link->text, x, baseline, size, accent);
    if (in.hovered) {
      ctx.cursor = curHand;
      const double s = std::isnan(ctx.scale) ? 1.0 : ctx.scale;
      fillRect(r, {x, baseline + 1.5 * s, w, std::max(1.0, s)}, accent);
    }
    // Set before tooltipLast, which is passed no rect or id of its own.
    ctx.lastRect = rect;
    ctx.lastId = id;
    tooltipLast(ctx, linkTooltip(link->target));
    if (in.clicked) result = link->target;
    pos = best + link->text.size();
    x += w;
  }
  return result;
}

// The height formula must stay the same as in paragraph, or space planned with it will not match
// what is drawn.
double paragraphHeight(UiContext& ctx, std::string_view text, double size) {
  const double s = resolved(ctx, size);
  thread_local std::vector<std::string_view> lines;
  wrapTextInto(ctx, text, availableWidth(ctx), s, false, lines);
  return static_cast<double>(lines.size()) * fontLineHeight(*ctx.regularAtlas, s) + 2 * ctx.scale;
}

std::string paragraph(UiContext& ctx, std::string_view text, bool muted, double size,
                      const std::vector<TextLink>& links) {
  const double s = resolved(ctx, size);
  GlyphAtlas& atlas = *ctx.regularAtlas;
  const double lineH = fontLineHeight(atlas, s);
  const double avail = availableWidth(ctx);
  // A link of several words that fits a line is kept on one: its spaces become 0x01 in a copy.
  // Both buffers are kept from call to call, so a steady frame allocates nothing here.
  thread_local std::string copy;
  thread_local std::vector<std::string_view> lines;
  std::string_view wrapped = text;
  if (!links.empty()) {
    copy.assign(text);
    for (const TextLink& l : links) {
      // The negated test also skips a link whose width is NaN. A link too wide for a line keeps
      // its spaces, so it can still wrap.
      if (l.text.find(' ') == std::string::npos || !(measureText(atlas, l.text, s) <= avail))
        continue;
      std::string joined = l.text;
      // One byte replaces one byte, so copy keeps the length and offsets of text.
      std::replace(joined.begin(), joined.end(), ' ', '\x01');
      for (std::size_t at = copy.find(l.text); at != std::string::npos;
           at = copy.find(l.text, at + joined.size()))
        copy.replace(at, l.text.size(), joined);
    }
    wrapped = copy;
  }
  wrapTextInto(ctx, wrapped, avail, s, false, lines);
  const double scale = ctx.scale;
  const UiRect rect = nextRect(ctx, static_cast<double>(lines.size()) * lineH + 2 * scale, 0);
  const Color c = muted ? ctx.theme.dimTextColor : ctx.theme.textColor;
  double baseline = rect.y + scale + fontAscent(atlas, s);
  std::string result;
  if (links.empty()) {
    for (std::string_view line : lines) {
      drawText(*ctx.renderer, atlas, line, rect.x, baseline, s, c);
      baseline += lineH;
    }
  } else {
    // The "w" here and the "l" in label keep link ids of the two widgets apart at the same height;
    // the line index separates lines.
    const std::string tagBase = "w" + integerPart(rect.y) + ".";
    std::size_t running = 0;
    std::vector<TextLink> pieces;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const std::string line = spacesRestored(lines[i]);
      pieces.clear();
      // Finds where the line lies in the original text. Starting at running lets repeated equal
      // lines match in turn.
      const std::size_t p = text.find(line, running);
      if (p != std::string_view::npos) {
        const std::size_t end = p + line.size();
        for (const TextLink& l : links) {
          if (l.text.empty()) continue;
          for (std::size_t at = text.find(l.text); at != std::string_view::npos;
               at = text.find(l.text, at + 1)) {
            // Keeps the part of the link inside this line. If "see the long guide" breaks after
            // "long", the link "the long guide" covers [4, 18): line [0, 12) gets "the long" and
            // line [13, 18) gets "guide", both with the same target.
            const std::size_t a = std::max(at, p), b = std::min(at + l.text.size(), end);
            if (a < b) pieces.push_back({std::string(text.substr(a, b - a)), l.target});
            if (at >= end) break;
          }
        }
        running = end;
      }
      const std::string got =
          linkLine(ctx, line, rect.x, baseline, s, c, pieces, tagBase + std::to_string(i));
      if (!got.empty()) result = got;
      baseline += lineH;
    }
  }
  if (ctx.collectLabels) ctx.labelTexts[std::string(text)] = rect;
  // linkLine leaves the rect of a single link here, so the whole paragraph's is put back.
  ctx.lastRect = rect;
  return result;
}

std::string label(UiContext& ctx, std::string_view text, double width, double align, bool muted,
                  bool bold, const std::vector<TextLink>& links) {
  LayoutArea& area = currentArea(ctx);
  if (text.empty() && area.inRow && (area.stacked || (area.labelAbove && area.colIndex == 0))) {
    skipCell(ctx);
    return "";
  }
  const Color c = muted ? ctx.theme.dimTextColor : ctx.theme.textColor;
  const double size = textPx(ctx);
  GlyphAtlas& regular = *ctx.regularAtlas;
  const double scale = ctx.scale;
  // Only a label without a set width, outside a row or in a stacked one, may grow to several
  // lines. The half unit keeps tiny measuring differences from causing a wrap.
  if (!text.empty() && width <= 0 && (!area.inRow || area.stacked) &&
      textWidth(ctx, text, 0, bold) > availableWidth(ctx) + 0.5) {
    if (links.empty()) {
      // Lines are measured with the regular font even for bold text, so bold wraps at a narrower
      // width: 276 of 300.
      const double wrapWidth = availableWidth(ctx) * (bold ? 0.92 : 1.0);
      // Kept from call to call, so a steady frame allocates nothing here.
      thread_local std::vector<std::string_view> lines;
      wrapTextInto(ctx, text, wrapWidth, 0, false, lines);
      // A single long word gives one line and falls through to the one-row path, which can shorten
      // it.
      if (lines.size() > 1) {
        const double lineH = fontLineHeight(regular, size);
        const UiRect rect = nextRect(
            ctx, std::max(boxPx(ctx), static_cast<double>(lines.size()) * lineH + 4 * scale), 0);
        for (std::size_t i = 0; i < lines.size(); ++i)
          drawUiText(ctx, lines[i],
                     {rect.x, rect.y + 2 * scale + static_cast<double>(i) * lineH, rect.w, lineH},
                     c, align, 0, bold);
        reportLabel(ctx, text, rect);
        ctx.lastRect = rect;
        return "";
      }
    } else {
      const std::string got = paragraph(ctx, text, muted, 0, links);
      if (ctx.collectLabels) ctx.labelTexts[std::string(text)] = ctx.lastRect;
      return got;
    }
  }
  const UiRect rect = nextRect(ctx, boxPx(ctx), width);
  if (!links.empty()) {
    const double ascent = fontAscent(regular, size), descent = fontDescent(regular, size);
    const double baseline = rect.y + (rect.h - (ascent - descent)) / 2 + ascent;
    // linkLine does not shorten its text, so the clip holds it within the cell.
    pushClip(*ctx.renderer, rect);
    std::string got =
        linkLine(ctx, text, rect.x, baseline, size, c, links, "l" + integerPart(rect.y));
    popClip(*ctx.renderer);
    ctx.lastRect = rect;
    if (ctx.collectLabels)
      ctx.labelTexts[std::string(text)] = {rect.x, rect.y, textWidth(ctx, text, 0, bold), rect.h};
    return got;
  }
  // The cell is already reserved, so skipping the drawing does not shift the layout.
  if (outsideClip(*ctx.renderer, rect, 1) && !tooltipRegionActs(ctx, rect)) {
    reportLabel(ctx, text, rect);
    ctx.lastRect = rect;
    return "";
  }
  // A regular label that fits is drawn with the width measured for the fit.
  const double full = bold ? -1 : measureText(regular, text, size);
  if (!bold && rect.w >= full) {
    drawTextAlignedWidth(*ctx.renderer, regular, text, rect, size, c, align, full);
  } else {
    // Kept from call to call, so a steady frame allocates nothing here.
    thread_local std::string shown;
    ellipsizeInto(ctx, text, rect.w, 0, shown);
    drawUiText(ctx, shown, rect, c, align, 0, bold);
    // The full text is offered as a tooltip only when it was shortened.
    if (shown != text) tooltipRegion(ctx, text, rect);
  }
  reportLabel(ctx, text, rect);
  ctx.lastRect = rect;
  return "";
}

}  // namespace torlen
