// Oracles: fontTools' cmap subtables (font_oracle.py picks the subtable by the
// loader's scores) for every code point 0 to 0x10FFFF, and FreeType's
// FT_Get_Char_Index on its charmap of the same platform and encoding.
#include <gtest/gtest.h>

#include <sstream>

#include "fonts/font_oracles.h"
#include "fonts/sfnt_builder.h"
#include "fonts/ttf/ttf.h"

namespace torlen {
namespace {

using test::CmapRecord;

class CharacterMaps : public testing::TestWithParam<test::FontCase> {};

// Compares three answers for each code point: the loader's, fontTools' and, where the same charmap
// can be selected, FreeType's.
TEST_P(CharacterMaps, EveryCodePointMatchesFontToolsAndFreeType) {
  const std::string path = GetParam().file();
  const int faceIndex = GetParam().face;
  FontPtr font = parseTrueType(test::readFile(path), faceIndex);
  const std::vector<std::string> lines =
      test::fontOracle("cmap " + test::faceArgs(path, faceIndex));
  ASSERT_FALSE(lines.empty());
  int platform = 0, encoding = 0;
  // The first line names the platform and encoding of the chosen subtable. The lines after it are
  // pairs of code point and glyph.
  std::istringstream(lines[0]) >> platform >> encoding;
  std::unordered_map<std::int64_t, std::int64_t> expected;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    std::int64_t cp = 0, gid = 0;
    std::istringstream(lines[i]) >> cp >> gid;
    expected[cp] = gid;
  }
  // Equal sizes rule out extra entries, including ones outside the range walked below.
  EXPECT_EQ(font->cmap.size(), expected.size());
  test::FtFace face(path, faceIndex);
  ASSERT_NE(face.get(), nullptr);
  bool sameCharmap = false;
  for (int i = 0; i < face.get()->num_charmaps; ++i) {
    FT_CharMap map = face.get()->charmaps[i];
    if (map->platform_id == platform && map->encoding_id == encoding) {
      // FreeType may refuse a charmap, so a match counts only once it has been selected. Otherwise
      // the loop would compare with a different one.
      sameCharmap = FT_Set_Charmap(face.get(), map) == 0;
      break;
    }
  }
  // Not an ASSERT, so the comparison with fontTools still runs when FreeType offers no such
  // charmap.
  EXPECT_TRUE(sameCharmap);
  for (std::int64_t cp = 0; cp <= 0x10FFFF; ++cp) {
    auto want = expected.find(cp);
    const std::int64_t glyph = want == expected.end() ? 0 : want->second;
    // Stops at the first difference, since a wrong map could otherwise report over a million
    // failures.
    ASSERT_EQ(glyphIndex(*font, cp), glyph) << "U+" << std::hex << cp;
    // A code point without an entry also gives glyph 0, so only this check tells it from one that
    // is mapped to glyph 0.
    ASSERT_EQ(hasCodePoint(*font, cp), want != expected.end()) << "U+" << std::hex << cp;
    if (sameCharmap) {
      ASSERT_EQ(FT_Get_Char_Index(face.get(), static_cast<FT_ULong>(cp)), glyph)
          << "U+" << std::hex << cp;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(PackagedFonts, CharacterMaps,
                         testing::Values(test::FontCase{"DejaVuSans", test::kDejaVuSans},
                                         test::FontCase{"NotoSans", test::kNotoSans},
                                         test::FontCase{"LiberationSans", test::kLiberationSans},
                                         test::FontCase{"Inter", test::kInter},
                                         test::FontCase{"NimbusSans", test::kNimbusSans},
                                         test::FontCase{"FreeSerif", test::kFreeSerif},
                                         test::FontCase{"Cantarell", test::kCantarell},
                                         test::FontCase{"NotoSansCjkFace0", test::kNotoCjk, 0},
                                         test::FontCase{"NotoSansCjkFace3", test::kNotoCjk, 3},
                                         test::FontCase{"Cff2VariableFont", ""}),
                         test::fontCaseName);

// The font has very few glyphs, yet the tests map to numbers like 66 or 65537. Looking up a
// character returns the mapped number without comparing it with the glyph count.
FontPtr fontWithCmap(const std::vector<CmapRecord>& records) {
  return parseTrueType(test::glyfFont({test::simpleGlyph({{{0, 0}, {10, 0}, {10, 10}}})},
                                      {{"cmap", test::cmapTable(records)}}),
                       0);
}

// A segment is first code, last code and delta: 0x41 + 1 = 66. Format 4 requires the closing
// segment at 0xFFFF.
const Bytes kFormat4 = test::cmapFormat4({{0x41, 0x42, 1}, {0xFFFF, 0xFFFF, 1}});  // A B -> 66 67
// A group is first code, last code and the glyph of the first code, so "A" gives 7 here but 66 in
// kFormat4, which reveals the subtable chosen.
const Bytes kFormat12 = test::cmapGroups(12, {{0x41, 0x41, 7}, {0x1F600, 0x1F600, 8}});

TEST(Cmap, SubtableChoice) {
  struct Case {
    const char* what;
    std::vector<CmapRecord> records;
    std::int64_t a;  // the glyph of "A"
  };
  // The glyph of "A" differs between the subtables of a case, so the result tells which one won.
  // The first two cases swap the records to show that the order in the table does not decide,
  // whereas the last shows that it does between equals.
  const Case cases[] = {
      {"format 12 after format 4", {{3, 1, kFormat4}, {3, 10, kFormat12}}, 7},
      {"format 12 before format 4", {{3, 10, kFormat12}, {3, 1, kFormat4}}, 7},
      {"Windows BMP over Unicode full", {{0, 4, kFormat12}, {3, 1, kFormat4}}, 66},
      {"Macintosh format 6 alone", {{1, 0, test::cmapFormat6(0x41, {5, 6})}}, 5},
      {"format 0 over format 6",
       {{1, 0, test::cmapFormat0({{0x41, 9}})}, {0, 3, test::cmapFormat6(0x41, {5})}},
       9},
      {"the first of scores 0",
       {{1, 0, test::cmapFormat6(0x41, {5})}, {0, 3, test::cmapFormat6(0x41, {6})}},
       5},
  };
  for (const Case& c : cases) EXPECT_EQ(glyphIndex(*fontWithCmap(c.records), 'A'), c.a) << c.what;
  // This code point lies beyond 0xFFFF, where format 4 cannot reach.
  EXPECT_EQ(glyphIndex(*fontWithCmap({{3, 10, kFormat12}}), 0x1F600), 8);
}

TEST(Cmap, FormatRules) {
  // Symbol fonts: U+F041 also answers for U+0041, unless that has its own.
  FontPtr symbol = fontWithCmap(
      {{3, 0,
        test::cmapFormat4({{0x42, 0x42, 7}, {0xF041, 0xF042, 5 - 0xF041}, {0xFFFF, 0xFFFF, 1}})}});
  // The delta is chosen so that 0xF041 + 5 - 0xF041 = 5, and 0xF042 gives 6.
  EXPECT_EQ(glyphIndex(*symbol, 0xF041), 5);
  EXPECT_EQ(glyphIndex(*symbol, 'A'), 5);
  // 0x42 has a segment of its own, so it gives 0x42 + 7 = 73 rather than the 6 of U+F042.
  EXPECT_EQ(glyphIndex(*symbol, 'B'), 0x42 + 7);
  // A format 4 segment ending at 0xFFFF maps up to 0xFFFE only.
  FontPtr top = fontWithCmap({{3, 1, test::cmapFormat4({{0xFFF0, 0xFFFF, 1}})}});
  // The delta of 1 takes 0xFFFE to 0xFFFF, the highest glyph number 16 bits can hold.
  EXPECT_EQ(glyphIndex(*top, 0xFFFE), 0xFFFF);
  EXPECT_FALSE(hasCodePoint(*top, 0xFFFF));
  // The reverse lookup: glyph 0xFFF1 comes from 0xFFF0 + 1. A glyph that no code point maps to
  // gives an empty list, not an error.
  EXPECT_EQ(codePointsOf(*top, 0xFFF1), (std::vector<std::int64_t>{0xFFF0}));
  EXPECT_TRUE(codePointsOf(*top, 3).empty());
  // Format 12 groups of 65,537 code points are read, of 65,538 skipped;
  // code points past U+10FFFF are never entered.
  FontPtr groups = fontWithCmap({{3, 10,
                                  test::cmapGroups(12, {{0x10000, 0x20000, 1},
                                                        {0x30000, 0x40001, 1},
                                                        {0x10FFF0, 0x110005, 3},
                                                        {0xFFFFFF00, 0xFFFFFF05, 4}})}});
  // The last code of the first group gives 0x20000 - 0x10000 + 1 = 65537.
  EXPECT_EQ(glyphIndex(*groups, 0x20000), 65537);
  EXPECT_FALSE(hasCodePoint(*groups, 0x30000));
  // The third group is cut at the Unicode limit but keeps its numbering: 0x10FFFF - 0x10FFF0 + 3 =
  // 18.
  EXPECT_EQ(glyphIndex(*groups, 0x10FFFF), 18);
  // The first group adds 65,537 entries and the cut one 16, from 0x10FFF0 to 0x10FFFF. The second
  // and fourth add none.
  EXPECT_EQ(groups->cmap.size(), 65537u + 16u);
  // Format 13: one glyph per group; glyph 0 groups are skipped.
  FontPtr manyToOne =
      fontWithCmap({{0, 6, test::cmapGroups(13, {{0x41, 0x5A, 3}, {0x61, 0x7A, 0}})}});
  EXPECT_EQ(glyphIndex(*manyToOne, 'Q'), 3);
  // Skipping glyph 0 matters here: with an entry, the font would claim to have a character it
  // cannot draw.
  EXPECT_FALSE(hasCodePoint(*manyToOne, 'q'));
  EXPECT_EQ(manyToOne->cmap.size(), 26u);
  // A subtable offset past the end fails the load, even when not chosen.
  Bytes cmap = test::cmapTable({{3, 1, kFormat4}, {1, 0, test::cmapFormat6(0x41, {5})}});
  // The table header takes 4 bytes and a record 8, with the offset in its last 4. This is the top
  // byte of the second record's offset, which then points about 2 GB into the file.
  cmap[4 + 8 + 4] = 0x7F;
  EXPECT_THROW(
      parseTrueType(test::glyfFont({test::simpleGlyph({{{0, 0}, {1, 1}}})}, {{"cmap", cmap}}), 0),
      FontRangeError);
}

TEST(Cmap, OverlappingRangesAreBounded) {
  // 2,000 format 12 groups of 65,537 code points each, and 8,000 format 4
  // segments over the whole plane: without a bound, 1.3e8 and 5.2e8 entries.
  std::vector<test::CmapGroupEntry> groups(2000, {0, 65536, 1});
  FontPtr wide = fontWithCmap({{3, 10, test::cmapGroups(12, groups)}});
  EXPECT_EQ(wide->cmap.size(), 65537u);
  EXPECT_EQ(glyphIndex(*wide, 100), 101);
  std::vector<test::CmapSegment> segments(8000, {0, 0xFFFE, 1});
  // The closing segment that format 4 requires.
  segments.push_back({0xFFFF, 0xFFFF, 1});
  FontPtr bmp = fontWithCmap({{3, 1, test::cmapFormat4(segments)}});
  // The codes 0 to 0xFFFE make 0xFFFF entries.
  EXPECT_EQ(bmp->cmap.size(), 0xFFFFu);  // every code point below 0xFFFF
  EXPECT_EQ(glyphIndex(*bmp, 100), 101);
}

}  // namespace
}  // namespace torlen
