// Oracles: fontTools' glyf getCoordinates (points exactly) and FreeType's
// FT_Load_Glyph with FT_LOAD_NO_SCALE and FT_Outline_Decompose (within one
// unit), for every glyph of packaged TrueType fonts.
#include <gtest/gtest.h>

#include <cmath>

#include "fonts/font_oracles.h"
#include "fonts/sfnt_builder.h"
#include "fonts/ttf/ttf.h"
#include "fonts/ttf/ttf_steps.h"
#include "support/error_text.h"

namespace torlen {
namespace {

using test::TestPoint;

class GlyfOutlines : public testing::TestWithParam<test::FontCase> {};

TEST_P(GlyfOutlines, EveryGlyphMatchesFontToolsAndFreeType) {
  const std::string path = GetParam().path;
  FontPtr font = loadFontFile(path);
  ASSERT_TRUE(font->hasGlyf);
  const auto expected = test::oracleOutlines(path, 0, 1);
  test::FtFace face(path);
  ASSERT_NE(face.get(), nullptr);
  int checked = 0;
  for (std::int64_t g = 0; g < font->numGlyphs; ++g) {
    const GlyphOutline outline = outlineGlyph(*font, g);
    auto want = expected.find(g);
    if (want == expected.end()) continue;  // placed by point matching
    ASSERT_EQ(outline.contours.size(), want->second.size()) << path << " glyph " << g;
    for (std::size_t c = 0; c < outline.contours.size(); ++c) {
      const GlyphContour& ours = outline.contours[c];
      const GlyphContour& theirs = want->second[c];
      ASSERT_EQ(ours.size(), theirs.size()) << path << " glyph " << g << " contour " << c;
      for (std::size_t i = 0; i < ours.size(); ++i) {
        ASSERT_EQ(ours[i].x, theirs[i].x) << path << " glyph " << g << " point " << i;
        ASSERT_EQ(ours[i].y, theirs[i].y) << path << " glyph " << g << " point " << i;
        ASSERT_EQ(ours[i].onCurve, theirs[i].onCurve) << path << " glyph " << g << " point " << i;
        ASSERT_FALSE(ours[i].cubic);
      }
    }
    ASSERT_EQ(test::segmentDifference(test::outlineSegments(outline),
                                      test::alignedFreeTypeSegments(face.get(), g, outline), 1.0),
              "")
        << path << " glyph " << g;
    ++checked;
  }
  EXPECT_GT(checked, font->numGlyphs * 9 / 10);
}

INSTANTIATE_TEST_SUITE_P(PackagedFonts, GlyfOutlines,
                         testing::Values(test::FontCase{"DejaVuSans", test::kDejaVuSans},
                                         test::FontCase{"DejaVuSansBold", test::kDejaVuSansBold},
                                         test::FontCase{"DejaVuSerif", test::kDejaVuSerif},
                                         test::FontCase{"DejaVuSansMono", test::kDejaVuMono},
                                         test::FontCase{"NotoSans", test::kNotoSans},
                                         test::FontCase{"LiberationSans", test::kLiberationSans},
                                         test::FontCase{"LiberationSerifItalic",
                                                        test::kLiberationSerifItalic},
                                         test::FontCase{"Inter", test::kInter}),
                         test::fontCaseName);

const std::vector<std::vector<TestPoint>> kSquare = {{{0, 0}, {100, 0}, {100, 100}, {0, 100}}};

Bytes componentRecord(int flags, int glyph, std::vector<int> args) {
  Bytes out;
  appendU16be(out, flags);
  appendU16be(out, glyph);
  for (int a : args) test::appendI16(out, a);
  return out;
}

Bytes compositeGlyph(const std::vector<Bytes>& records) {
  Bytes out;
  test::appendI16(out, -1);
  for (int i = 0; i < 4; ++i) test::appendI16(out, 0);
  for (const Bytes& r : records) test::appendBytes(out, r);
  return out;
}

constexpr int kWords = 0x0001, kXy = 0x0002, kScale = 0x0008, kMore = 0x0020, kTwoByTwo = 0x0080;

TEST(GlyfOutline, SimpleGlyphFlagsAndCoordinates) {
  // Three points: the first flag repeats with a count past the points left;
  // x bytes with bit 4 clear move left, with bit 4 set move right.
  Bytes glyph;
  test::appendI16(glyph, 1);
  for (int i = 0; i < 4; ++i) test::appendI16(glyph, 0);
  appendU16be(glyph, 2);                                 // end point of the one contour
  appendU16be(glyph, 0);                                 // no instructions
  glyph.insert(glyph.end(), {0x08 | 0x02 | 0x01, 200});  // x short, negative, on; repeat 200
  glyph.insert(glyph.end(), {10, 20, 5});                // x: -10, -20, -5
  test::appendI16(glyph, 7);                             // y deltas, 16-bit
  test::appendI16(glyph, 0);
  test::appendI16(glyph, -3);
  Bytes positive = glyph;
  positive[14] |= 0x10;  // the flag
  for (auto [bytes, xs] : std::vector<std::pair<Bytes, std::vector<double>>>{
           {glyph, {-10, -30, -35}}, {positive, {10, 30, 35}}}) {
    FontPtr font = parseTrueType(test::glyfFont({bytes}), 0);
    const GlyphOutline outline = outlineGlyph(*font, 0);
    ASSERT_EQ(outline.contours.size(), 1u);
    ASSERT_EQ(outline.contours[0].size(), 3u);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(outline.contours[0][i].x, xs[i]);
      EXPECT_TRUE(outline.contours[0][i].onCurve);
    }
    EXPECT_EQ(outline.contours[0][2].y, 4);
  }
}

TEST(GlyfOutline, EmptyGlyphKeepsItsAdvance) {
  Bytes hmtx = test::hmtxTable({{600, 0}, {250, 7}});
  FontPtr font =
      parseTrueType(test::glyfFont({test::simpleGlyph(kSquare), {}}, {{"hmtx", hmtx}}), 0);
  const GlyphOutline space = outlineGlyph(*font, 1);
  EXPECT_TRUE(space.contours.empty());
  EXPECT_EQ(space.advance, 250);
  EXPECT_EQ(space.lsb, 7);
  EXPECT_EQ(space.xMin, 0);
  EXPECT_EQ(space.yMax, 0);
}

TEST(GlyfOutline, BoundsIncludeControlPoints) {
  FontPtr font =
      parseTrueType(test::glyfFont({test::simpleGlyph({{{0, 0}, {50, 300, false}, {100, 0}}})}), 0);
  const GlyphOutline bump = outlineGlyph(*font, 0);
  EXPECT_EQ(bump.yMax, 300);  // the drawn curve only reaches 150
  EXPECT_EQ(bump.xMax, 100);
  EXPECT_EQ(bump.yMin, 0);
}

TEST(GlyfOutline, CompositesPlaceTheirComponents) {
  const Bytes square = test::simpleGlyph({{{1, 0}, {100, 0}, {100, 100}}});
  struct Case {
    Bytes record;
    std::vector<std::pair<double, double>> points;
  };
  const Case cases[] = {
      {componentRecord(kWords | kXy, 0, {100, -50}), {{101, -50}, {200, -50}, {200, 50}}},
      {componentRecord(kWords | kXy | kTwoByTwo, 0, {0, 0, 0, 16384, -16384, 0}),
       {{0, 1}, {0, 100}, {-100, 100}}},
      {componentRecord(kWords | kXy | kScale, 0, {10, 0, 8192}), {{10.5, 0}, {60, 0}, {60, 50}}},
  };
  for (const Case& c : cases) {
    FontPtr font = parseTrueType(test::glyfFont({square, compositeGlyph({c.record})}), 0);
    const GlyphOutline outline = outlineGlyph(*font, 1);
    ASSERT_EQ(outline.contours.size(), 1u);
    ASSERT_EQ(outline.contours[0].size(), c.points.size());
    for (std::size_t i = 0; i < c.points.size(); ++i) {
      EXPECT_EQ(outline.contours[0][i].x, c.points[i].first) << i;
      EXPECT_EQ(outline.contours[0][i].y, c.points[i].second) << i;
    }
  }
}

TEST(GlyfOutline, SelfReferenceStopsAtTheNestingLimit) {
  // Glyph 1 names glyph 0 and then itself: levels 0 to 7 each add a copy of
  // the square, which itself sits one level deeper; level 8 adds none.
  const Bytes composite = compositeGlyph(
      {componentRecord(kWords | kXy | kMore, 0, {0, 0}), componentRecord(kWords | kXy, 1, {0, 0})});
  FontPtr font = parseTrueType(test::glyfFont({test::simpleGlyph(kSquare), composite}), 0);
  EXPECT_EQ(outlineGlyph(*font, 1).contours.size(), 8u);
  EXPECT_EQ(componentGlyphs(*font, 1), (std::vector<std::int64_t>{0, 1}));
  EXPECT_TRUE(componentGlyphs(*font, 0).empty());
}

TEST(GlyfOutline, FanOutIsRefusedAndNotCached) {
  // A glyph that names itself four times per level would take 4^9 component
  // reads; one that names a 60,000-point glyph 20 times makes 1.2 million points.
  std::vector<Bytes> selfFour(4, componentRecord(kWords | kXy | kMore, 0, {0, 0}));
  selfFour.back()[1] &= ~kMore;
  std::vector<std::vector<TestPoint>> big(1);
  for (int i = 0; i < 60000; ++i) big[0].push_back({i % 500, i / 500});
  std::vector<Bytes> twenty(20, componentRecord(kWords | kXy | kMore, 1, {0, 0}));
  twenty.back()[1] &= ~kMore;
  const std::vector<std::vector<Bytes>> fonts = {{compositeGlyph(selfFour)},
                                                 {compositeGlyph(twenty), test::simpleGlyph(big)}};
  for (const auto& glyphs : fonts) {
    FontPtr font = parseTrueType(test::glyfFont(glyphs), 0);
    EXPECT_EQ(test::valueErrorOf([&] { outlineGlyph(*font, 0); }),
              "damaged font file (glyph 0 is too complex)");
    EXPECT_TRUE(font->outlineCache.empty());
  }
}

TEST(GlyfOutline, CachedOutlinesAreCopies) {
  FontPtr font = parseTrueType(test::glyfFont({test::simpleGlyph(kSquare)}), 0);
  GlyphOutline first = outlineGlyph(*font, 0);
  first.contours[0][0].x = 999;
  destroyGlyphOutline(first);
  const GlyphOutline second = outlineGlyph(*font, 0);
  ASSERT_EQ(second.contours.size(), 1u);
  EXPECT_EQ(second.contours[0][0].x, 0);
  EXPECT_EQ(second.xMax, 100);
  EXPECT_TRUE(first.contours.empty());
  EXPECT_EQ(glyphRange(*font, 0).length, 36);  // 34 bytes padded to 4
  EXPECT_EQ(glyphRange(*font, 1).length, 0);
}

TEST(GlyfOutline, GlyphsBeyondAShortLocaEndCleanly) {
  // maxp announces 65,535 glyphs, loca holds 2: every id either outlines or
  // fails with a range error.
  Bytes font = test::glyfFont({test::simpleGlyph(kSquare)}, {{"maxp", test::maxpTable(65535)}});
  FontPtr parsed = parseTrueType(font, 0);
  int failures = 0;
  for (std::int64_t g = 0; g < 65535; g += 7) {
    try {
      outlineGlyph(*parsed, g);
    } catch (const FontRangeError&) {
      ++failures;
    } catch (const ValueError&) {
      ++failures;
    }
  }
  EXPECT_GT(failures, 0);
  EXPECT_EQ(outlineGlyph(*parsed, 0).contours.size(), 1u);
}

TEST(GlyfOutline, EndPointsBeyondThePointsFail) {
  Bytes glyph = test::simpleGlyph({{{0, 0}, {1, 1}}, {{2, 2}, {3, 3}}});
  glyph[11] = 9;  // first contour ends at point 9 of 4
  FontPtr font = parseTrueType(test::glyfFont({glyph}), 0);
  EXPECT_THROW(outlineGlyph(*font, 0), FontRangeError);
  EXPECT_TRUE(font->outlineCache.empty());
}

TEST(CubicPoint, PointAndDerivative) {
  const GlyphPoint p0{0, 0}, p1{0, 100}, p2{100, 100}, p3{100, 0};
  const GlyphPoint mid = cubicPoint(p0, p1, p2, p3, 0.5);
  EXPECT_DOUBLE_EQ(mid.x, 50);
  EXPECT_DOUBLE_EQ(mid.y, 75);
  const GlyphPoint slope = cubicDerivative(p0, p1, p2, p3, 0.5);
  EXPECT_DOUBLE_EQ(slope.x, 150);
  EXPECT_DOUBLE_EQ(slope.y, 0);
  EXPECT_DOUBLE_EQ(cubicDerivative(p0, p1, p2, p3, 0).y, 300);
}

}  // namespace
}  // namespace torlen
