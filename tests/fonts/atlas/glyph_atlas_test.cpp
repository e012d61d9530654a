// Oracle: fontTools (font_oracle.py measure: hmtx advances, kern and GPOS pairs) for
// measuring; packing against the rules of shelf packing, through a recording texture.
#include "fonts/atlas/glyph_atlas.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "base/errors.h"
#include "fonts/font_oracles.h"
#include "fonts/sfnt_builder.h"

namespace torlen {
namespace {

// A texture that keeps its own texels and checks each upload against the atlas.
class RecordingTexture : public AtlasTexture {
 public:
  RecordingTexture(int w, int h) : width(w), texels(static_cast<std::size_t>(w) * h, 0) {}
  // Copies the upload into its own texels and compares it with the atlas's pixels, so the atlas
  // must write its pixels before uploading them. The size checks come first because a failed
  // ASSERT returns before memcpy could write outside the row.
  void update(int x, int y, int w, int h, std::span<const std::uint8_t> pixels) override {
    ASSERT_EQ(pixels.size(), static_cast<std::size_t>(w) * h);
    ASSERT_LE(x + w, width);
    for (int row = 0; row < h; ++row) {
      std::memcpy(&texels[static_cast<std::size_t>(y + row) * width + x], &pixels[row * w], w);
      for (int col = 0; col < w; ++col) {
        ASSERT_EQ(atlas->pixels[static_cast<std::size_t>(y + row) * atlas->width + x + col],
                  pixels[row * w + col]);
      }
    }
    uploads.push_back({x, y, w, h});
  }
  void resize(int w, int h, std::span<const std::uint8_t> pixels) override {
    ASSERT_EQ(pixels.size(), static_cast<std::size_t>(w) * h);
    width = w;
    texels.assign(pixels.begin(), pixels.end());
    ++resizes;
  }
  // Not owned. It is set only after newGlyphAtlas returns, and update() dereferences it, so
  // construction must not upload anything.
  GlyphAtlas* atlas = nullptr;
  int width;
  Bytes texels;
  std::vector<std::array<int, 4>> uploads;
  int resizes = 0;
};

struct RecordedAtlas {
  GlyphAtlasPtr atlas;
  std::shared_ptr<RecordingTexture> texture;
};
// The factory has to run inside newGlyphAtlas: the lambda refers to the local r, and r.texture is
// used right after. The atlas and the test share the texture, so the test can read what was
// recorded.
RecordedAtlas recordedAtlas(FontPtr font, int size) {
  RecordedAtlas r;
  r.atlas = newGlyphAtlas(std::move(font), size, [&](int w, int h) {
    r.texture = std::make_shared<RecordingTexture>(w, h);
    return r.texture;
  });
  r.texture->atlas = r.atlas.get();
  return r;
}

// Loaded on first use and then shared by the tests, so the font file is parsed once.
const FontPtr& dejaVu() {
  static const FontPtr font = loadFontFile(test::kDejaVuSans);
  return font;
}

TEST(GlyphAtlas, FirstGlyphAndSpace) {
  RecordedAtlas r = recordedAtlas(dejaVu(), 1024);
  // A space has an advance but no bitmap: its entry is ready, the pack position stays at its start
  // of 1 and nothing is uploaded.
  const GlyphEntry space = atlasGlyph(*r.atlas, glyphIndex(*dejaVu(), ' '), 20);
  EXPECT_TRUE(space.ready);
  EXPECT_GT(space.advance, 0);
  EXPECT_EQ(space.width, 0);
  EXPECT_EQ(r.atlas->packX, 1);
  EXPECT_TRUE(r.texture->uploads.empty());

  const GlyphEntry a = atlasGlyph(*r.atlas, glyphIndex(*dejaVu(), 'A'), 20);
  EXPECT_FLOAT_EQ(a.uMin, 1.0f / 1024);
  EXPECT_FLOAT_EQ(a.vMin, 1.0f / 1024);
  EXPECT_FLOAT_EQ(a.uMax, (1.0f + a.width) / 1024);
  EXPECT_EQ(r.atlas->packX, 1 + a.width + 1);
  // Its border of one empty pixel.
  for (int x = 0; x < a.width; ++x) EXPECT_EQ(r.atlas->pixels[1024 + 1 + x], 0);
  // Asking again neither rasterises nor uploads.
  atlasGlyph(*r.atlas, glyphIndex(*dejaVu(), 'A'), 20);
  EXPECT_EQ(r.texture->uploads.size(), 1u);
}

TEST(GlyphAtlas, BitmapBoxOfAKnownOutline) {
  // A square from 0 to 500 font units in a 1000-unit font, at 20 px.
  const Bytes square = test::simpleGlyph({{{0, 0}, {0, 500}, {500, 500}, {500, 0}}});
  GlyphAtlasPtr atlas =
      newGlyphAtlas(parseTrueType(test::glyfFont({square, square}, {}), 0), 64, {});
  const GlyphEntry e = atlasGlyph(*atlas, 1, 20);
  // At 20 / 1000 = 0.02 pixels per unit the square is 10 pixels wide and high. One border pixel on
  // each side makes 12, and moves left from 0 to -1 and top from -10 to -11.
  EXPECT_EQ(e.left, -1);
  EXPECT_EQ(e.width, 12);
  EXPECT_EQ(e.top, -11);
  EXPECT_EQ(e.height, 12);
  // The square's ten by ten inner pixels are full, its border empty.
  const auto at = [&](int x, int y) { return atlas->pixels[(1 + y) * 64 + 1 + x]; };
  EXPECT_EQ(at(0, 0), 0);
  EXPECT_EQ(at(1, 1), 255);
  EXPECT_EQ(at(10, 10), 255);
  EXPECT_EQ(at(11, 11), 0);
}

TEST(GlyphAtlas, ShelvesRowsAndDoubling) {
  RecordedAtlas r = recordedAtlas(dejaVu(), 64);
  GlyphAtlas& atlas = *r.atlas;
  // The loop keeps its own account of the current row, its top and its tallest bitmap, to predict
  // where each letter must land.
  int rowTop = 1, tallest = 0, packed = 0;
  GlyphEntry first{};
  for (char c = 'A'; c <= 'Z'; ++c) {
    const int x = atlas.packX, y = atlas.packY;
    // Read before the call, because atlasGlyph may enlarge the atlas while placing the bitmap, and
    // whether a row is full depends on the old width.
    const int sizeBefore = atlas.width;
    const GlyphEntry e = atlasGlyph(atlas, glyphIndex(*dejaVu(), c), 18);
    if (c == 'A') first = e;
    ++packed;
    const int ex = static_cast<int>(std::lround(e.uMin * atlas.width));
    const int ey = static_cast<int>(std::lround(e.vMin * atlas.height));
    // One free texel must follow the bitmap. At x 50 in an atlas 64 wide, a width of 13 just fits
    // (50 + 13 + 1 = 64), while 14 starts a new row.
    if (x + e.width + 1 > sizeBefore) {
      // A new row at x 1, one texel below the tallest bitmap of the last one.
      EXPECT_EQ(ex, 1) << c;
      EXPECT_EQ(ey, rowTop + tallest + 1) << c;
      rowTop = ey;
      tallest = 0;
    } else {
      EXPECT_EQ(ex, x) << c;
      EXPECT_EQ(ey, y) << c;
    }
    tallest = std::max(tallest, e.height);
  }
  EXPECT_GE(r.texture->resizes, 1);
  EXPECT_EQ(atlas.width, 64 << r.texture->resizes);
  // One upload for each letter: growing hands the whole image to resize() and adds no uploads.
  EXPECT_EQ(r.texture->uploads.size(), static_cast<std::size_t>(packed));
  // Entries keep their texels as the atlas grows.
  const GlyphEntry a = atlasGlyph(atlas, glyphIndex(*dejaVu(), 'A'), 18);
  // Texels stay in place while the width doubles, so n doublings divide u by 2^n. first is a copy
  // taken at the first letter, which later growth does not touch.
  EXPECT_FLOAT_EQ(a.uMax, first.uMax / static_cast<float>(1 << r.texture->resizes));
  EXPECT_EQ(r.texture->texels, atlas.pixels);
}

TEST(GlyphAtlas, GrowsForAWideBitmapAndStopsAtTheLargestSize) {
  const std::int64_t w = glyphIndex(*dejaVu(), 'W');
  RecordedAtlas small = recordedAtlas(dejaVu(), 16);
  const GlyphEntry e = atlasGlyph(*small.atlas, w, 40);
  EXPECT_GT(e.width, 14);
  EXPECT_GE(small.atlas->width, e.width + 2);
  EXPECT_EQ(small.texture->texels, small.atlas->pixels);

  // A full atlas of the largest size takes no more rows: the glyph keeps its advance.
  GlyphAtlasPtr full = newGlyphAtlas(dejaVu(), kMaxAtlasSize, {});
  // Setting packY by hand leaves 20 rows, too few for this bitmap, without filling the atlas glyph
  // by glyph. The refused glyph must leave both packY and the size as they were.
  full->packY = kMaxAtlasSize - 20;
  const GlyphEntry none = atlasGlyph(*full, w, 40);
  EXPECT_TRUE(none.ready);
  EXPECT_EQ(none.width, 0);
  EXPECT_GT(none.advance, 0);
  EXPECT_EQ(full->width, kMaxAtlasSize);
  EXPECT_EQ(full->packY, kMaxAtlasSize - 20);
  EXPECT_FALSE(growGlyphAtlas(*full));
  for (int size : {0, -4, kMaxAtlasSize + 1})
    EXPECT_THROW(newGlyphAtlas(dejaVu(), size, {}), ValueError);
  // An atlas of one texel grows until a row holds the bitmap.
  GlyphAtlasPtr tiny = newGlyphAtlas(dejaVu(), 1, {});
  EXPECT_GT(atlasGlyph(*tiny, w, 12).width, 0);

  // A bitmap above 4096 pixels draws nothing.
  const GlyphEntry huge = atlasGlyph(*small.atlas, glyphIndex(*dejaVu(), 'H'), 6000);
  EXPECT_TRUE(huge.ready);
  EXPECT_EQ(huge.height, 0);
  EXPECT_NEAR(huge.advance, glyphAdvance(*dejaVu(), huge.glyph) * 6000 / 2048, 1e-9);
}

std::string hexOf(std::string_view text) {
  std::ostringstream out;
  // Hex keeps the text's spaces and quotes out of the space-separated oracle command. The unsigned
  // char matters: a signed 0xC3 would widen to a negative int and print as ffffffc3. The width is
  // set again for each byte because the stream resets it after every number.
  for (unsigned char c : text) out << std::hex << std::setw(2) << std::setfill('0') << int(c);
  return out.str();
}

TEST(GlyphAtlas, MeasuringMatchesFontTools) {
  for (const std::string& path : {test::kDejaVuSans, test::kNimbusSans}) {
    GlyphAtlasPtr atlas = loadGlyphAtlas(path, {});
    const std::string text = "AVATAR To W\xC3\xA9lt, \"Yo\" LT";
    for (double size : {13.4, 12.6, 40.0}) {
      double sum = 0;
      std::vector<double> starts;  // each character's start, then its half-way point
      std::vector<double> halves;
      for (const std::string& line : test::fontOracle("measure " + test::faceArgs(path, 0) + " " +
                                                      std::to_string(size) + " " + hexOf(text))) {
        std::istringstream fields(line);
        double kerning, advance;
        fields >> kerning >> advance;
        // Kerning and advance count as one step, so with sum 10, kerning -1 and advance 9 the
        // half-way point is 14 and the next character starts at 18.
        halves.push_back(sum + (kerning + advance) / 2);
        sum += kerning + advance;
      }
      EXPECT_NEAR(measureText(*atlas, text, size), sum, 1e-9) << path << " " << size;
      // Boundaries: just before and after each half-way point.
      std::size_t byte = 0;
      for (std::size_t i = 0; i < halves.size(); ++i) {
        EXPECT_EQ(textIndexAt(*atlas, text, size, halves[i] - 1e-6), byte) << i;
        // textIndexAt counts bytes, while i counts characters. The one character beyond ASCII
        // takes two bytes, C3 A9, so the index moves by 2 there and by 1 elsewhere.
        byte += text[byte] == '\xC3' ? 2 : 1;
        EXPECT_EQ(textIndexAt(*atlas, text, size, halves[i] + 1e-6), byte) << i;
      }
    }
  }
}

TEST(GlyphAtlas, MeasuringEdgeCases) {
  GlyphAtlasPtr atlas = newGlyphAtlas(dejaVu(), 256, {});
  const Font& f = *dejaVu();
  const std::int64_t a = glyphIndex(f, 'A'), v = glyphIndex(f, 'V');
  EXPECT_EQ(measureText(*atlas, "", 13), 0);
  EXPECT_EQ(textIndexAt(*atlas, "", 13, 5), 0);
  EXPECT_EQ(textIndexAt(*atlas, "AV", 13, 1e9), 2);
  EXPECT_EQ(textIndexAt(*atlas, "AV", 13, -3), 0);
  // 13.4 and 12.6 share the 13-pixel bitmaps; their kerning differs.
  const double adv13 = (glyphAdvance(f, a) + glyphAdvance(f, v)) * 13 / f.unitsPerEm;
  for (double size : {13.4, 12.6}) {
    // Advances follow the rounded size of 13, but kerning scales with the exact size, so the two
    // widths differ only in the kerning term.
    EXPECT_NEAR(measureText(*atlas, "AV", size),
                adv13 + lookupKerning(*dejaVu(), a, v) * size / f.unitsPerEm, 1e-12);
  }
  // The map's key holds the glyph in the upper 32 bits and the pixel size in the lower. Rounding
  // up instead of to nearest would have stored 13.4 under 14.
  EXPECT_NE(atlas->glyphs.count(static_cast<std::uint64_t>(a) << 32 | 13), 0u);
  EXPECT_EQ(atlas->glyphs.count(static_cast<std::uint64_t>(a) << 32 | 14), 0u);
  // A lone lead byte at the end is U+FFFD; a stray 0xA9 is U+00A9; a lead byte before
  // ASCII stands for itself and leaves the ASCII alone.
  const auto width = [&](std::string_view s) { return measureText(*atlas, s, 20); };
  EXPECT_DOUBLE_EQ(width("x\xC3"), width("x\xEF\xBF\xBD"));
  EXPECT_DOUBLE_EQ(width("\xA9"), width("\xC2\xA9"));
  // The literal is split because a hex escape takes in every hex digit that follows, so A and B
  // would become part of it.
  EXPECT_DOUBLE_EQ(width("\xC3"
                         "AB"),
                   width("\xC3\x83"
                         "AB"));
  EXPECT_EQ(textIndexAt(*atlas,
                        "\xC3"
                        "AB",
                        20, 1e9),
            3);
  // The descender is negative, so subtracting it adds to the height.
  EXPECT_NEAR(fontLineHeight(*atlas, 10), (f.ascender - f.descender + f.lineGap) * 10 / 2048,
              1e-12);
  EXPECT_LT(fontDescent(*atlas, 10), 0);
  EXPECT_GT(fontAscent(*atlas, 10), 0);
}

TEST(GlyphAtlas, LookupsAgreeAcrossMoreSizesThanTheAtlasKeepsAtHand) {
  GlyphAtlasPtr atlas = newGlyphAtlas(dejaVu(), 64, {});
  const std::string text = "AVAT Wo\xC3\xA9\xE2\x82\xAC";
  std::vector<double> first;
  for (int round = 0; round < 2; ++round)
    for (int px = 6; px <= 22; ++px) {
      // The extra 0.25 rounds away for the bitmap size, so measuring and the atlasGlyph call below
      // use the same pixel size.
      const double w = measureText(*atlas, text, px + 0.25);
      const GlyphEntry e = atlasGlyph(*atlas, glyphIndex(*dejaVu(), 'W'), px);
      if (round == 0) {
        first.insert(first.end(), {w, e.uMin, e.uMax});
      } else {
        const std::size_t k = static_cast<std::size_t>(px - 6) * 3;
        EXPECT_EQ(w, first[k]) << px;
        // Entries kept at hand match the map's, which growing rescales.
        const GlyphEntry mapped =
            atlas->glyphs.at(static_cast<std::uint64_t>(glyphIndex(*dejaVu(), 'W')) << 32 |
                             static_cast<unsigned>(px));
        // Compared with the map instead of the first round's values, because the atlas may have
        // grown since an entry was returned, which changes its u coordinates.
        EXPECT_EQ(e.uMin, mapped.uMin) << px;
        EXPECT_EQ(e.uMax, mapped.uMax) << px;
      }
    }
  // Confirms that the atlas did grow, without which the rescaling of entries would not have been
  // exercised.
  EXPECT_GT(atlas->width, 64);
}

TEST(GlyphAtlas, AFailingTextureLeavesTheAtlasAsItWas) {
  struct FullTexture : AtlasTexture {
    void update(int, int, int, int, std::span<const std::uint8_t>) override {}
    void resize(int, int, std::span<const std::uint8_t>) override {
      throw ValueError("out of GPU memory");
    }
  };
  GlyphAtlasPtr atlas =
      newGlyphAtlas(dejaVu(), 16, [](int, int) { return std::make_shared<FullTexture>(); });
  // The bitmap does not fit 16 texels, so the atlas has to grow and the exception from resize()
  // reaches the caller. The size, the map and the pack position must still be the old ones, so
  // nothing may be left half changed when the texture refuses.
  EXPECT_THROW(atlasGlyph(*atlas, glyphIndex(*dejaVu(), 'W'), 40), ValueError);
  EXPECT_EQ(atlas->width, 16);
  EXPECT_TRUE(atlas->glyphs.empty());
  EXPECT_EQ(atlas->packX, 1);
}

}  // namespace
}  // namespace torlen
