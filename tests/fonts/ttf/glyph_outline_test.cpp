// Oracles: fontTools' glyf getCoordinates (points exactly) and FreeType's
// FT_Load_Glyph with FT_LOAD_NO_SCALE and FT_Outline_Decompose (within one
// unit), for every glyph of packaged TrueType fonts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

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

// The message of the FontRangeError that f raises, or "no error".
template <class F>
std::string rangeErrorOf(F&& f) {
  try {
    f();
  } catch (const FontRangeError& e) {
    return e.what();
  }
  return "no error";
}

// A simple glyph of 65,536 points, all on one spot (flags repeated, no
// coordinate bytes), whose contours end at the given points.
Bytes pointsWithEnds(const std::vector<int>& ends) {
  Bytes out;
  test::appendI16(out, static_cast<int>(ends.size()));
  for (int i = 0; i < 4; ++i) test::appendI16(out, 0);
  for (int end : ends) appendU16be(out, end);
  appendU16be(out, 0);                                               // no instructions
  for (int i = 0; i < 256; ++i) out.insert(out.end(), {0x39, 255});  // on, same x and y, repeat
  return out;
}

TEST(GlyfOutline, DamagedSimpleGlyphsFail) {
  // 32,767 contours ending at 65,535 and 0 in turn would hand the same
  // 65,536 points to every other contour: a billion points.
  std::vector<int> backAndForth(32767);
  for (std::size_t k = 0; k < backAndForth.size(); ++k) backAndForth[k] = k % 2 ? 0 : 65535;
  Bytes pastItsPoints = test::simpleGlyph({{{0, 0}, {1, 1}}, {{2, 2}, {3, 3}}});
  pastItsPoints[11] = 9;  // the first contour ends at point 9 of 4
  const Bytes square = test::simpleGlyph(kSquare);
  const std::vector<Bytes> cases = {pointsWithEnds(backAndForth), pointsWithEnds({3, 3, 65535}),
                                    pastItsPoints, Bytes(square.begin(), square.end() - 6)};
  for (const Bytes& glyph : cases) {
    FontPtr font = parseTrueType(test::glyfFont({square, glyph}), 0);
    EXPECT_EQ(rangeErrorOf([&] { outlineGlyph(*font, 1); }), "damaged font file: glyph 1");
    EXPECT_TRUE(font->outlineCache.empty());
    EXPECT_EQ(outlineGlyph(*font, 0).contours.size(), 1u);
  }
  // Increasing end points yield each point once.
  FontPtr font = parseTrueType(test::glyfFont({pointsWithEnds({0, 65534, 65535})}), 0);
  const GlyphOutline outline = outlineGlyph(*font, 0);
  ASSERT_EQ(outline.contours.size(), 3u);
  EXPECT_EQ(outline.contours[1].size(), 65534u);
  EXPECT_EQ(outline.contours[2].size(), 1u);
}

TEST(GlyfOutline, DamagedFontFilesFailTheDamagedGlyph) {
  // Subsets of DejaVu Sans and Noto Sans with a few bytes changed: an end point set back to 0,
  // a number of contours raised to over 256, the glyf table's offset moved and maxp announcing
  // 32,768 glyphs over a loca of 108 entries. Read as they say, their contours would take the
  // same points again and again.
  struct Case {
    const char* file;
    std::int64_t glyph;
  };
  const Case cases[] = {{"damaged-end-points.ttf", 2},
                        {"damaged-contour-count.ttf", 86},
                        {"damaged-glyf-offset.ttf", 3},
                        {"damaged-glyph-count.ttf", 107}};
  const char* source = std::getenv("TORLEN_SOURCE_DIR");
  ASSERT_NE(source, nullptr) << "TORLEN_SOURCE_DIR is not set";
  for (const Case& c : cases) {
    FontPtr font = loadFontFile(std::string(source) + "/tests/fixtures/font/" + c.file);
    EXPECT_EQ(rangeErrorOf([&] { outlineGlyph(*font, c.glyph); }),
              "damaged font file: glyph " + std::to_string(c.glyph))
        << c.file;
    // Every other glyph outlines or fails with a font error, none with more than the bound of
    // an outline's points.
    for (std::int64_t g = 0; g < std::min<std::int64_t>(font->numGlyphs, 2000); ++g) {
      try {
        std::size_t points = 0;
        for (const GlyphContour& contour : outlineGlyph(*font, g).contours)
          points += contour.size();
        EXPECT_LE(points, 1000000u) << c.file << " glyph " << g;
      } catch (const FontRangeError&) {
      } catch (const ValueError&) {}
    }
  }
}

TEST(GlyfOutline, RecordsOutsideLocaOrGlyfFail) {
  const Bytes square = test::simpleGlyph(kSquare);  // 34 bytes, padded to 36
  const auto locaOf = [](std::vector<std::uint32_t> offsets) {
    Bytes loca;
    for (std::uint32_t o : offsets) appendU32be(loca, o);
    return loca;
  };
  // maxp announces 3 glyphs over a loca of 2 entries: glyph 1 has no record.
  FontPtr shortLoca = parseTrueType(test::glyfFont({square}, {{"maxp", test::maxpTable(3)}}), 0);
  EXPECT_EQ(rangeErrorOf([&] { outlineGlyph(*shortLoca, 1); }), "damaged font file: glyph 1");
  EXPECT_EQ(rangeErrorOf([&] { glyphRange(*shortLoca, 2); }), "damaged font file: glyph 2");
  // A record that starts past glyf.
  FontPtr pastGlyf = parseTrueType(test::glyfFont({square}, {{"loca", locaOf({40, 80})}}), 0);
  EXPECT_EQ(rangeErrorOf([&] { outlineGlyph(*pastGlyf, 0); }), "damaged font file: glyph 0");
  // A last record padded past the end of glyf ends with the table.
  FontPtr padded = parseTrueType(test::glyfFont({square}, {{"loca", locaOf({0, 48})}}), 0);
  EXPECT_EQ(glyphRange(*padded, 0).length, 36);
  EXPECT_EQ(outlineGlyph(*padded, 0).contours.size(), 1u);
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
