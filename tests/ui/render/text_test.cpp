// Oracle: the glyph atlas's own bitmaps and measuring, drawn by Mesa and read back.
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "fonts/ttf/ttf.h"
#include "gpu/gpu_atlas.h"
#include "ui/render/render.h"
#include "ui_gl_fixture.h"

namespace torlen {
namespace {

using test::channel;

class Text : public test::UiGlTest {
 protected:
  // side is only the starting size in texels: an atlas that runs out of room grows, which the test
  // with side 64 relies on.
  GlyphAtlasPtr atlas(int side) {
    return newGlyphAtlas(loadFontFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"), side,
                         gpuAtlasTextureMaker());
  }
  // The downcast is valid only for atlases from atlas() above, whose texture maker creates
  // GpuAtlasTexture objects.
  static void freeAtlas(const GlyphAtlasPtr& a) {
    freeGpuTexture(static_cast<const GpuAtlasTexture&>(*a->texture).texture());
  }
};

// The picture the glyphs of text should leave, from the atlas's pixels as they are now: white
// text over transparent, alpha equal to the bitmap's bytes.
std::vector<int> expectedAlpha(GlyphAtlas& a, const std::string& text, double x, double baseline,
                               double size, int width, int height) {
  std::vector<int> out(static_cast<std::size_t>(width * height), 0);
  // Bitmaps are looked up at a whole pixel size, while kerning below uses the exact size.
  const int px = static_cast<int>(std::round(size));
  double w = 0;
  // Glyph 0 doubles as "no glyph before this one", so no kerning is added at the start of the
  // text.
  std::int64_t prev = 0;
  for (char ch : text) {
    const std::int64_t g = glyphIndex(*a.font, static_cast<unsigned char>(ch));
    if (prev != 0) w += atlasKerning(a, prev, g, size);
    const GlyphEntry e = atlasGlyph(a, g, px);
    // The pen is rounded before the bitmap's offset is added. With x = 4.4 and w = 0 the first
    // glyph's box starts at 4 + e.left.
    const int gx = static_cast<int>(std::round(x + w) + e.left);
    const int gy = static_cast<int>(std::round(baseline) + e.top);
    // uMin and vMin are fractions of the atlas's present size, so they must be scaled by the width
    // and height of the same moment. Rounding takes out the error of the division.
    const int tx = static_cast<int>(std::lround(e.uMin * a.width));
    const int ty = static_cast<int>(std::lround(e.vMin * a.height));
    for (int j = 0; j < e.height; ++j)
      for (int i = 0; i < e.width; ++i) {
        const int ox = gx + i, oy = gy + j;
        if (ox < 0 || oy < 0 || ox >= width || oy >= height) continue;
        const int v = a.pixels[static_cast<std::size_t>((ty + j) * a.width + tx + i)];
        int& o = out[static_cast<std::size_t>(oy * width + ox)];
        // With 100 already there and 200 on top this gives 100 + 200 - 20000 / 255 = 222, and the
        // sum can't pass 255.
        o = o + v - o * v / 255;  // overlapping glyph boxes blend over
      }
    w += e.advance;
    prev = g;
  }
  return out;
}

// Drawing must return exactly what measuring returns, with no tolerance, also for an empty string,
// multi-byte characters, bytes that aren't valid UTF-8, a position far outside the frame and a
// fully transparent colour. Callers can then lay out with either number.
TEST_F(Text, AdvanceEqualsMeasuringWhateverIsDrawn) {
  GlyphAtlasPtr a = atlas(512);
  beginFrame2D(*renderer_, 100, 100);
  for (const std::string s : {"", "AV To Wa", "caf\xc3\xa9 \xe2\x82\xac", "\xff\x80 bad"}) {
    for (double size : {11.0, 13.0, 17.5, 40.0}) {
      const double m = measureText(*a, s, size);
      EXPECT_EQ(drawText(*renderer_, *a, s, 3.25, 50, size, whiteColor), m);
      EXPECT_EQ(drawText(*renderer_, *a, s, 1e6 + 0.1, 50, size, withAlpha(whiteColor, 0)), m);
    }
  }
  const std::size_t queued = renderer_->vertices.size();
  // A size that is not finite, or too large for a 32-bit int as 3e9 is, must measure as 0 and
  // queue no vertices.
  for (double bad : {double(NAN), double(INFINITY), -double(INFINITY), 3e9}) {
    EXPECT_EQ(drawText(*renderer_, *a, "AV", 0, 50, bad, whiteColor), 0);
    EXPECT_EQ(measureText(*a, "AV", bad), 0);
    EXPECT_EQ(textIndexAt(*a, "AV", bad, 5), 0);
  }
  EXPECT_EQ(renderer_->vertices.size(), queued);
  freeAtlas(a);
}

TEST_F(Text, GlyphPixelsAreTheAtlasBitmapsAtRoundedPens) {
  GlyphAtlasPtr a = atlas(512);
  const int w = 160, h = 60;
  for (double size : {11.0, 13.0, 24.0, 40.0}) {
    const std::string s = "AV To Wa";
    const double x = 4.4, baseline = 44.6;
    const auto px =
        frame(w, h, [&](Renderer2D& r) { drawText(r, *a, s, x, baseline, size, whiteColor); });
    const auto want = expectedAlpha(*a, s, x, baseline, size, w, h);
    // Counts the pixels whose alpha is more than one level off; a difference of one is allowed for
    // rounding in the blending.
    int off = 0;
    for (int y = 0; y < h; ++y)
      for (int i = 0; i < w; ++i)
        off += std::abs(channel(px, w, i, y, 3) - want[static_cast<std::size_t>(y * w + i)]) > 1;
    EXPECT_EQ(off, 0) << size;
  }
  freeAtlas(a);
}

// Both strings are queued in one frame, and the second needs more room than a 64 texel atlas has.
// The first string's quads were made for the small atlas and must still show the right glyphs when
// they are flushed.
TEST_F(Text, TextQueuedBeforeTheAtlasGrowsKeepsItsTexels) {
  GlyphAtlasPtr a = atlas(64);
  const int w = 256, h = 120;
  const std::string first = "Hello", second = "WMQ@&%#gjy";
  const auto px = frame(w, h, [&](Renderer2D& r) {
    drawText(r, *a, first, 4, 30, 20, whiteColor);
    drawText(r, *a, second, 4, 90, 40, whiteColor);
  });
  // Without growth the comparison below would pass without testing anything.
  ASSERT_GT(a->width, 64);
  // Computed after the frame, so both expected pictures read the grown atlas at its final glyph
  // positions.
  const auto want1 = expectedAlpha(*a, first, 4, 30, 20, w, h);
  const auto want2 = expectedAlpha(*a, second, 4, 90, 40, w, h);
  int off = 0;
  for (int y = 0; y < h; ++y)
    for (int i = 0; i < w; ++i) {
      const std::size_t k = static_cast<std::size_t>(y * w + i);
      off += std::abs(channel(px, w, i, y, 3) - std::max(want1[k], want2[k])) > 1;
    }
  EXPECT_EQ(off, 0);
  freeAtlas(a);
}

TEST_F(Text, AlignedTextCentresAndRightAligns) {
  GlyphAtlasPtr a = atlas(256);
  const double size = 13;
  const double width = measureText(*a, "Label", size);
  const double ascent = fontAscent(*a, size), descent = fontDescent(*a, size);
  const GlyphEntry l = atlasGlyph(*a, glyphIndex(*a->font, 'L'), 13);
  for (double align : {0.0, 0.5, 1.0}) {
    Renderer2D r;
    beginFrame2D(r, 200, 50);
    drawTextAligned(r, *a, "Label", {10, 5, 100, 24}, size, whiteColor, align);
    ASSERT_FALSE(r.vertices.empty());
    // align is the share of the spare width that goes to the left of the text: 0 gives 10, and 1
    // puts the text's right edge at 110.
    const double x = 10 + (100 - width) * align;
    // Centres the line's height, ascent minus descent, in the box and then goes down by the
    // ascent. An ascent of 12 and a descent of -3 would give 5 + 0.5 * (24 - 15) + 12 = 21.5.
    const double baseline = 5 + 0.5 * (24 - (ascent - descent)) + ascent;
    // Vertex 0 is the top left corner of the L. Exact equality works because both sides are whole
    // pixels.
    EXPECT_EQ(r.vertices[0].x, static_cast<float>(std::round(x) + l.left)) << align;
    EXPECT_EQ(r.vertices[0].y, static_cast<float>(std::round(baseline) + l.top)) << align;
  }
  freeAtlas(a);
}

}  // namespace
}  // namespace torlen
