/*
 * Measures, draws and shortens single lines of text with the context's two glyph atlases. The
 * calls resolve the size and pick the atlas in the same way, so a width measured here matches what
 * is drawn with the same size and face.
 */
#include "ui/widgets/text.h"

#include "base/utf8.h"
#include "ui/widgets/text_walk.h"

namespace torlen {

namespace {

double resolvedSize(const UiContext& ctx, double size) { return size > 0 ? size : textPx(ctx); }
GlyphAtlas& atlasOf(const UiContext& ctx, bool bold) {
  return bold ? *ctx.boldAtlas : *ctx.regularAtlas;
}

}  // namespace

double textWidth(UiContext& ctx, std::string_view text, double size, bool bold) {
  return measureText(atlasOf(ctx, bold), text, resolvedSize(ctx, size));
}

void drawUiText(UiContext& ctx, std::string_view text, const UiRect& rect, Color c, double align,
                double size, bool bold) {
  drawTextAligned(*ctx.renderer, atlasOf(ctx, bold), text, rect, resolvedSize(ctx, size), c, align);
}

double drawUiTextAt(UiContext& ctx, std::string_view text, double x, double baseline, Color c,
                    double size, bool bold) {
  return drawText(*ctx.renderer, atlasOf(ctx, bold), text, x, baseline, resolvedSize(ctx, size), c);
}

void ellipsizeInto(UiContext& ctx, std::string_view text, double maxWidth, double size,
                   std::string& out) {
  // The cut is made for the regular face, whatever face the result is drawn in.
  GlyphAtlas& atlas = *ctx.regularAtlas;
  const double s = resolvedSize(ctx, size);
  if (maxWidth >= measureText(atlas, text, s)) {
    out.assign(text);
    return;
  }
  static constexpr std::string_view kEllipsis = "\xE2\x80\xA6";
  const double e = measureText(atlas, kEllipsis, s);
  // The running width after each code point is measureText of that prefix: the same sums in
  // the same order.
  TextPen pen(atlas, s);
  std::size_t end = 0;
  for (std::size_t i = 0; i < text.size();) {
    pen.add(nextLenientCodePoint(text, i));
    // end stays at the last code point that left room for the ellipsis: with maxWidth 50, e = 10
    // and running widths 18, 35, 43, the cut falls after the second.
    if (pen.width + e > maxWidth) break;
    end = i;
  }
  out.assign(text.substr(0, end));
  // Added even when maxWidth is below its own width; the result is then the ellipsis alone.
  out += kEllipsis;
}

std::string ellipsize(UiContext& ctx, std::string_view text, double maxWidth, double size) {
  std::string out;
  ellipsizeInto(ctx, text, maxWidth, size, out);
  return out;
}

}  // namespace torlen
