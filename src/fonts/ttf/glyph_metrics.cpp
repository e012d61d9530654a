/*
 * Answers character map queries from the loaded cmap and reads a glyph's advance and left side
 * bearing from hmtx on each call.
 */
#include "fonts/ttf/ttf.h"
#include "fonts/ttf/ttf_steps.h"

namespace torlen {

std::int64_t glyphIndex(const Font& font, std::int64_t codePoint) {
  const std::int64_t* glyph = font.cmap.find(codePoint);
  // A code point mapped to glyph 0 gives the same answer as an unmapped one; hasCodePoint tells
  // them apart.
  return glyph ? *glyph : 0;
}

bool hasCodePoint(const Font& font, std::int64_t codePoint) {
  return font.cmap.contains(codePoint);
}

std::vector<std::int64_t> codePointsOf(const Font& font, std::int64_t glyphId) {
  std::vector<std::int64_t> codePoints;
  font.cmap.forEach([&](std::int64_t codePoint, std::int64_t glyph) {
    if (glyph == glyphId) codePoints.push_back(codePoint);
  });
  return codePoints;
}

HMetrics glyphHMetrics(const Font& font, std::int64_t glyphId) {
  // Glyph ids are 16-bit; far larger ones would overflow the offsets below.
  if (glyphId < 0 || glyphId > 0xFFFFFFFF) fontRangeFail("no such glyph");
  const std::int64_t h = tableRange(font, "hmtx").offset, n = font.numberOfHMetrics;
  if (glyphId < n) {
    ByteReader in = fontReaderAt(font, h + 4 * glyphId);
    const double advance = in.u16be();
    return {advance, static_cast<double>(in.i16be())};
  }
  // Glyphs past the n full records share the last advance and have a 2-byte bearing each: with n =
  // 3, glyph 5 takes its advance at h + 8 and its bearing at h + 16.
  return {static_cast<double>(readU16(font, h + 4 * (n - 1))),
          static_cast<double>(readI16(font, h + 4 * n + 2 * (glyphId - n)))};
}

double glyphAdvance(const Font& font, std::int64_t glyphId) {
  return glyphHMetrics(font, glyphId).advance;
}

}  // namespace torlen
