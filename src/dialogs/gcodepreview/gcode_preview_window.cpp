/*
 * Shows a G-code program in a scrolling window, coloured by token. Opening the preview cuts the
 * text into line ranges once; the window then reads those ranges on every frame it is drawn. Only
 * rows that meet the clip are split into tokens, and each only as far as the right edge can show,
 * so drawing cost follows the window's size rather than the program's length.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "dialogs/gcodepreview/gcodepreview.h"
#include "machine/machinejob/syntax_spans.h"
#include "state/app_state.h"
#include "ui/render/render.h"
#include "ui/widgets/widgets.h"

namespace torlen {
namespace {

// 0xRRGGBB of kinds 1 to 11; kinds 0 and 12 follow the theme's text and dimmed text colours.
struct TokenColours {
  int dark, light;
};
// Indexed directly by token kind, so the order matters; entry 0 only fills the place of a kind
// that is answered before the lookup.
constexpr std::array<TokenColours, 12> kGcodeTokenColours = {{
    {0, 0},
    {0x8FB573, 0x5E7F45},  // comment
    {0x5CC8E0, 0x0F6E8C},  // G
    {0xD08BEA, 0x9C36B5},  // M
    {0xF07467, 0xC0392B},  // X
    {0x6BCB7E, 0x23863A},  // Y
    {0x7FA8F0, 0x2D6FD0},  // Z
    {0xD9B95C, 0x8A6D1F},  // A, B, C, U, V, W
    {0xE39A6E, 0xA0522D},  // I, J, K, R
    {0xF0A050, 0xB35C00},  // F, S
    {0xF06292, 0xC2185B},  // D, H, T
    {0xB39DF0, 0x6F42C1},  // E, L, P, Q, "#"
}};

bool gcodeThemeDark(const Theme& theme) {
  const Color& c = theme.buttonFill;  // the field background the program is drawn on
  // The sum runs from 0 to 3, so the limit is a mean channel of one half: three channels of 0.2
  // give 0.6, which is dark.
  return c.r + c.g + c.b < 1.5;
}

}  // namespace

// Stores byte offsets without the line breaks. CR, LF and CRLF each count as one break, and a
// final break adds no empty line: "G0\r\nG1\n" gives 0 to 2 and 4 to 6.
TextLines cutGcodeLines(std::string text) {
  TextLines lines;
  lines.text = std::move(text);
  // Taken after the move, so it views the string that the offsets refer to.
  const std::string_view t = lines.text;
  std::size_t pos = 0;
  while (pos < t.size()) {
    const std::size_t end = t.find_first_of("\r\n", pos);
    const std::size_t stop = end == std::string_view::npos ? t.size() : end;
    lines.begins.push_back(static_cast<std::int64_t>(pos));
    lines.ends.push_back(static_cast<std::int64_t>(stop));
    if (end == std::string_view::npos) break;
    pos = end + 1;
    if (t[end] == '\r' && pos < t.size() && t[pos] == '\n') ++pos;
  }
  return lines;
}

// The text is replaced even when there is no window to open.
void openGcodePreview(AppState& app, std::string text) {
  app.gcodePreview.lines = cutGcodeLines(std::move(text));
  if (app.gcodePreview.window) app.gcodePreview.window->open = true;
}

Color gcodeTokenColor(const Theme& theme, int kind) {
  if (kind == 0) return theme.textColor;
  if (kind == 12) return theme.dimTextColor;
  // An unknown kind gets the last table colour instead of reading outside the table.
  if (kind < 0 || kind > 11) kind = 11;
  const TokenColours& c = kGcodeTokenColours[static_cast<std::size_t>(kind)];
  return hexColor(gcodeThemeDark(theme) ? c.dark : c.light, 1);
}

void drawGcodeLine(UiContext& ctx, GlyphAtlas& font, std::string_view line, double x,
                   double baseline, double size) {
  Renderer2D& r = *ctx.renderer;
  const UiRect clip = currentClip(r);
  const double right = clip.x + clip.w;
  // The negated tests also reject NaN, which would otherwise reach the cast below.
  if (!(x <= right) || !(size > 0)) return;
  // No glyph of the monospaced font is narrower than a quarter of the size, so the bytes past
  // this many lie beyond the edge: a line of a megabyte is tokenized for a screen width only.
  const double fit = (right - x) / (size * 0.25) + 64;
  // Compared as doubles first, so a fit too large for an integer is never cast. With 600 px left
  // at size 12, 600 / 3 + 64 keeps 264 bytes.
  if (fit < static_cast<double>(line.size())) line = line.substr(0, static_cast<std::size_t>(fit));
  for (const SyntaxSpan& span : syntaxSpans(line)) {
    if (x > right) break;
    const std::string_view word = line.substr(static_cast<std::size_t>(span.start),
                                              static_cast<std::size_t>(span.end - span.start));
    // Each word starts where the last one ended, as drawText returns the width it advanced.
    x += drawText(r, font, word, x, baseline, size, gcodeTokenColor(ctx.theme, span.kind));
  }
}

// Both ends of the range are inclusive. For a view from 100 to 200, content top 20 and rows of 16,
// the result is 5 to 12; with only 8 rows it is 5 to 7.
RowRange visibleRows(double visibleTop, double visibleBottom, double contentTop, double rowHeight,
                     std::int64_t count) {
  RowRange range;
  if (count <= 0 || !(rowHeight > 0)) return range;
  const double n = static_cast<double>(count);
  const double first = std::floor((visibleTop - contentTop) / rowHeight);
  const double last = std::ceil((visibleBottom - contentTop) / rowHeight);
  // NaN fails every comparison: it stands for the empty range.
  if (!(first <= n) || !(last >= 0)) return range;
  // Clamped before the cast so that huge scroll offsets fit the integer. First may reach n while
  // last stops at n - 1, which leaves an empty range just past the end.
  range.first = static_cast<std::int64_t>(std::clamp(first, 0.0, n));
  range.last = static_cast<std::int64_t>(std::clamp(last, 0.0, n - 1));
  return range;
}

void drawGcodeRows(AppState& app, const char* id, const UiRect& area, const TextLines& lines,
                   double bottomPad) {
  UiContext& ctx = *app.ui;
  const double s = ctx.scale;
  beginScroll(ctx, id, area, ctx.theme.buttonFill, false);
  indent(ctx, 6 * s);
  currentArea(ctx).w = std::max(0.0, currentArea(ctx).w - 12 * s);
  const LayoutArea& content = currentArea(ctx);
  const double rowHeight = 16 * s;
  const auto count = static_cast<std::int64_t>(lines.size());
  const UiRect clip = currentClip(*ctx.renderer);
  const RowRange rows = visibleRows(clip.y, clip.y + clip.h, content.y, rowHeight, count);
  // An empty range skips the font loading as well as the drawing.
  if (rows.last >= rows.first) {
    GlyphAtlas& font = *loadPageFonts(app, pfMono);
    const double size = smallTextPx(ctx) + 1;
    for (std::int64_t i = rows.first; i <= rows.last; ++i)
      drawGcodeLine(ctx, font, lines.line(static_cast<std::size_t>(i)), content.x,
                    content.y + static_cast<double>(i) * rowHeight + 12 * s, size);
  }
  // Counts all rows, not just the drawn ones, so that the scroll range covers the whole program.
  noteContentBottom(ctx, content.y + static_cast<double>(count) * rowHeight + bottomPad);
  endScroll(ctx, id);
}

void gcodePreviewWindow(AppState& app) {
  GcodePreviewState& preview = app.gcodePreview;
  if (!app.ui || !preview.window) return;
  UiContext& ctx = *app.ui;
  const double s = ctx.scale;
  if (!beginWindow(ctx, "gcode", "G-code Preview", preview.window, 620 * s, 520 * s, false, true,
                   true, false))
    return;
  const UiRect c = windowContentRect(ctx);
  const double barHeight = 36 * s;
  // The bar takes 36 px but its row only the lower 28, leaving a gap of 8 under the text; a window
  // shorter than the bar gets an area of height 0.
  const UiRect area{c.x, c.y, c.w, std::max(0.0, c.h - barHeight)};
  drawGcodeRows(app, "gcodescroll", area, preview.lines, 0);
  beginArea(ctx, UiRect{c.x, c.y + c.h - 28 * s, c.w, 28 * s});
  row(ctx, 28 * s, {-1, 90 * s});
  label(ctx, std::to_string(preview.lines.size()) + " lines", 0, 0, false, false, {});
  // Only marks the window closed; the rest of this frame still runs, so that the row, area and
  // window begun above are ended.
  if (button(ctx, "Close")) preview.window->open = false;
  endRow(ctx);
  popArea(ctx);
  endWindow(ctx);
}

}  // namespace torlen
