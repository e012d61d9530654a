// Oracles: fontTools' hmtx and FreeType's FT_Get_Advance (FT_LOAD_NO_SCALE)
// for every glyph of packaged fonts.
#include <gtest/gtest.h>

#include "fonts/font_oracles.h"
#include "fonts/sfnt_builder.h"
#include "fonts/ttf/ttf.h"

namespace torlen {
namespace {

class HorizontalMetrics : public testing::TestWithParam<test::FontCase> {};

TEST_P(HorizontalMetrics, EveryGlyphMatchesFontToolsAndFreeType) {
  const std::string path = GetParam().file();
  const int faceIndex = GetParam().face;
  FontPtr font = parseTrueType(test::readFile(path), faceIndex);
  const test::OracleMetrics m = test::oracleMetrics(path, faceIndex);
  // This has to be an ASSERT: the loop indexes the oracle's list by glyph id, and a shorter list
  // would be read past its end.
  ASSERT_EQ(static_cast<std::int64_t>(m.hmtx.size()), glyphCount(*font));
  test::FtFace face(path, faceIndex);
  for (std::int64_t g = 0; g < glyphCount(*font); ++g) {
    const HMetrics metrics = glyphHMetrics(*font, g);
    ASSERT_EQ(metrics.advance, m.hmtx[g][0]) << g;
    ASSERT_EQ(metrics.lsb, m.hmtx[g][1]) << g;
    // The advance-only lookup must agree with the full metrics, since callers may use either.
    ASSERT_EQ(glyphAdvance(*font, g), metrics.advance);
    FT_Fixed advance = 0;
    // With FT_LOAD_NO_SCALE the advance comes back in font units, so it compares directly with
    // hmtx without any scaling.
    FT_Get_Advance(face.get(), static_cast<FT_UInt>(g), FT_LOAD_NO_SCALE, &advance);
    ASSERT_EQ(static_cast<double>(advance), metrics.advance) << g;
  }
  // Equality is allowed: a font may store a long metric for every glyph, but not more metrics than
  // glyphs.
  EXPECT_LT(font->numberOfHMetrics, glyphCount(*font) + 1);
}

INSTANTIATE_TEST_SUITE_P(PackagedFonts, HorizontalMetrics,
                         testing::Values(test::FontCase{"DejaVuSans", test::kDejaVuSans},
                                         test::FontCase{"DejaVuSansMono", test::kDejaVuMono},
                                         test::FontCase{"NotoSans", test::kNotoSans},
                                         test::FontCase{"Inter", test::kInter},
                                         test::FontCase{"NimbusSans", test::kNimbusSans},
                                         test::FontCase{"FreeSerif", test::kFreeSerif},
                                         test::FontCase{"NotoSansCjkFace0", test::kNotoCjk, 0},
                                         test::FontCase{"Cff2VariableFont", ""}),
                         test::fontCaseName);

TEST(HorizontalMetrics, TrailingSideBearings) {
  // Two long metrics for four glyphs: glyphs 2 and 3 take the last advance
  // and their side bearings from the trailing array.
  const Bytes square = test::simpleGlyph({{{0, 0}, {10, 0}, {10, 10}}});
  // The table is two 4-byte metrics followed by two 2-byte bearings. Glyph 3 therefore finds its
  // bearing at 2 * 4 + (3 - 2) * 2 = byte 10, which holds 8.
  FontPtr font =
      parseTrueType(test::glyfFont({square, square, square, square},
                                   {{"hhea", test::hheaTable(800, -200, 0, 2)},
                                    {"hmtx", test::hmtxTable({{600, 5}, {700, 6}}, {-7, 8})}}),
                    0);
  EXPECT_EQ(glyphHMetrics(*font, 1).advance, 700);
  EXPECT_EQ(glyphHMetrics(*font, 2).advance, 700);
  EXPECT_EQ(glyphHMetrics(*font, 2).lsb, -7);
  EXPECT_EQ(glyphHMetrics(*font, 3).lsb, 8);
  // The outline has to report the shared last advance too, not just the metrics lookup.
  EXPECT_EQ(outlineGlyph(*font, 3).advance, 700);
  // Repeating the last advance stops at real glyphs: an id far past the four here throws, and so
  // does a negative one.
  EXPECT_THROW(glyphHMetrics(*font, 900), FontRangeError);
  EXPECT_THROW(glyphHMetrics(*font, -1), FontRangeError);
}

TEST(GlyphLookups, WholeFontQueries) {
  // Each segment is first code, last code and delta. 0x41 - 0x41 and 0x42 - 0x42 both give glyph
  // 0, 0x43 - 0x42 gives glyph 1, and the closing 0xFFFF segment wraps to 0 modulo 65536.
  FontPtr font = parseTrueType(
      test::glyfFont({test::simpleGlyph({{{0, 0}, {10, 0}, {10, 10}}})},
                     {{"cmap", test::cmapTable({{3, 1,
                                                 test::cmapFormat4({{0x41, 0x41, -0x41},
                                                                    {0x42, 0x43, -0x42},
                                                                    {0xFFFF, 0xFFFF, 1}})}})}}),
      0);
  EXPECT_EQ(glyphIndex(*font, 'A'), 0);  // maps to glyph 0: not entered
  EXPECT_FALSE(hasCodePoint(*font, 'A'));
  EXPECT_EQ(glyphIndex(*font, 'C'), 1);
  EXPECT_EQ(glyphIndex(*font, 0), 0);
  // A surrogate is looked up like other unmapped values and gives glyph 0 without an error.
  EXPECT_EQ(glyphIndex(*font, 0xD800), 0);
  EXPECT_EQ(glyphCount(*font), 1);
  // An absent table is reported as an empty range at offset 0 and does not throw, so callers can
  // test the length.
  EXPECT_EQ(tableRange(*font, "GPOS").offset, 0);
  EXPECT_EQ(tableRange(*font, "GPOS").length, 0);
  EXPECT_GT(tableRange(*font, "glyf").length, 0);
  const FontBounds bounds = fontBounds(*font);
  // The glyph's points run from 0 to 10, so these bounds come from the font's tables and are not
  // measured from outlines.
  EXPECT_EQ(bounds.xMin, -10);
  EXPECT_EQ(bounds.yMax, 800);
  const Bytes copy = copyFontData(*font);
  // The four-iterator form of std::equal also fails when the lengths differ, so a truncated copy
  // is caught.
  EXPECT_TRUE(std::equal(copy.begin(), copy.end(), fontData(*font).begin(), fontData(*font).end()));
}

}  // namespace
}  // namespace torlen
