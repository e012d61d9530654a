// Oracles: fontTools' kern table and FreeType's FT_Get_Kerning
// (FT_KERNING_UNSCALED) for kern pairs; font_oracle.py's sums of fontTools'
// GPOS PairPos values over the "kern" lookups for GPOS kerning, on packaged
// fonts and on fonts whose lookups fontTools' feaLib compiles.
#include <gtest/gtest.h>

#include "fonts/font_oracles.h"
#include "fonts/sfnt_builder.h"
#include "fonts/ttf/ttf.h"
#include "fonts/ttf/ttf_steps.h"

namespace torlen {
namespace {

class KernTables : public testing::TestWithParam<test::FontCase> {};

TEST_P(KernTables, PairsMatchFontToolsAndFreeType) {
  const std::string path = GetParam().path;
  FontPtr font = loadFontFile(path);
  EXPECT_TRUE(font->gposPairSubtables.empty());  // a kern table, or glyf outlines
  const auto pairs = test::oracleTriples("kern " + test::faceArgs(path, 0));
  ASSERT_GT(pairs.size(), 500u);
  EXPECT_EQ(font->kernPairs.size(), pairs.size());
  test::FtFace face(path);
  for (const auto& [left, right, value] : pairs) {
    ASSERT_EQ(lookupKerning(*font, left, right), value) << left << " " << right;
    FT_Vector kerning;
    FT_Get_Kerning(face.get(), static_cast<FT_UInt>(left), static_cast<FT_UInt>(right),
                   FT_KERNING_UNSCALED, &kerning);
    ASSERT_EQ(kerning.x, value) << left << " " << right;
  }
  // Pairs come in order: a listed pair reversed is usually another key.
  int unlisted = 0;
  for (const auto& [left, right, value] : pairs) {
    if (!font->kernPairs.contains(static_cast<std::int64_t>(right) << 32 | left)) {
      EXPECT_EQ(lookupKerning(*font, right, left), 0);
      ++unlisted;
    }
  }
  EXPECT_GT(unlisted, 0);
}

INSTANTIATE_TEST_SUITE_P(PackagedFonts, KernTables,
                         testing::Values(test::FontCase{"DejaVuSans", test::kDejaVuSans},
                                         test::FontCase{"LiberationSans", test::kLiberationSans},
                                         test::FontCase{"FreeSerif", test::kFreeSerif}),
                         test::fontCaseName);

// sample: pairs of a covered left glyph and any glyph, 0 for all of them.
class GposKerning : public testing::TestWithParam<test::FontCase> {};

TEST_P(GposKerning, SumsMatchFontTools) {
  const test::FontCase& c = GetParam();
  FontPtr font = parseTrueType(test::readFile(c.path), c.face);
  ASSERT_TRUE(font->cff && font->kernPairs.empty());
  ASSERT_FALSE(font->gposPairSubtables.empty());
  const auto pairs = test::oracleTriples("gpos " + test::faceArgs(c.path, c.face) + " " +
                                         std::to_string(c.sample) + " 11");
  int kerned = 0;
  for (const auto& [left, right, value] : pairs) {
    ASSERT_EQ(lookupKerning(*font, left, right), value) << left << " " << right;
    kerned += value != 0;
  }
  EXPECT_GT(kerned, 100);
  // Asked again, each pair comes from the cache.
  EXPECT_EQ(lookupKerning(*font, pairs[0][0], pairs[0][1]), pairs[0][2]);
  EXPECT_LE(font->gposKernCache.size(), pairs.size());
}

INSTANTIATE_TEST_SUITE_P(
    PackagedFonts, GposKerning,
    testing::Values(
        test::FontCase{"NimbusSans", test::kNimbusSans},
        test::FontCase{.name = "NotoSansCjkFace0", .path = test::kNotoCjk, .sample = 20000},
        test::FontCase{
            .name = "NotoSansCjkFace4", .path = test::kNotoCjk, .face = 4, .sample = 5000}),
    test::fontCaseName);

TEST(GposKerning, FontsWithoutKernLookups) {
  // Cantarell's GPOS has no "kern" feature, nor the monospaced CJK faces'.
  for (const std::string& spec : {test::kCantarell, test::kNotoCjk + "#8"}) {
    FontPtr font = loadFontFile(spec);
    EXPECT_TRUE(font->kernPairs.empty() && font->gposPairSubtables.empty()) << spec;
    EXPECT_EQ(font->gposLookupEnds.size(), 0u);
    EXPECT_EQ(lookupKerning(*font, glyphIndex(*font, 'A'), glyphIndex(*font, 'V')), 0);
  }
}

TEST(GposKerning, LookupsOfFeatureFiles) {
  test::TempDir dir;
  const std::string path = (dir / "kerned.otf").string();
  const std::string features = R"(
languagesystem DFLT dflt;
lookup first { pos A V -80; pos T o -30; } first;
lookup second useExtension { pos A V -5; @L = [T]; @R = [a o]; pos @L @R -20; } second;
lookup third { pos A T -7; subtable; pos A T -100; } third;
lookup fourth { pos V o <-30 0 0 0>; } fourth;
lookup unused { pos A V -1000; } unused;
feature kern { lookup first; lookup second; lookup third; lookup fourth; } kern;
feature dist { lookup unused; } dist;
)";
  test::fontOracle("fea " + test::shellQuote(test::kNimbusSans) + " " + test::shellQuote(path) +
                   " " + test::shellQuote(features));
  FontPtr font = loadFontFile(path);
  auto glyph = [&](char c) { return glyphIndex(*font, c); };
  // Two lookups add; the second subtable of a lookup is not asked once the
  // first lists the pair; an XPlacement alone moves nothing; a lookup of
  // another feature counts for nothing.
  EXPECT_EQ(lookupKerning(*font, glyph('A'), glyph('V')), -85);
  EXPECT_EQ(lookupKerning(*font, glyph('T'), glyph('o')), -50);
  EXPECT_EQ(lookupKerning(*font, glyph('T'), glyph('a')), -20);
  EXPECT_EQ(lookupKerning(*font, glyph('A'), glyph('T')), -7);
  EXPECT_EQ(lookupKerning(*font, glyph('V'), glyph('o')), 0);
  EXPECT_EQ(lookupKerning(*font, glyph('V'), glyph('A')), 0);
  EXPECT_EQ(font->gposLookupEnds.size(), 4u);
  for (const auto& [left, right, value] :
       test::oracleTriples("gpos " + test::faceArgs(path, 0) + " 0 0")) {
    ASSERT_EQ(lookupKerning(*font, left, right), value) << left << " " << right;
  }
  // A lookup offset past the end of the file leaves the font without GPOS
  // kerning.
  Bytes bytes = test::readFile(path);
  const TableRange gpos = tableRange(*font, "GPOS");
  const std::int64_t lookupList = gpos.offset + loadU16be(&bytes[gpos.offset + 8]);
  bytes[lookupList + 2] = 0xFF;
  bytes[lookupList + 3] = 0xFF;
  FontPtr damaged = parseTrueType(bytes, 0);
  EXPECT_TRUE(damaged->gposPairSubtables.empty());
  EXPECT_TRUE(damaged->gposLookupEnds.empty());
  EXPECT_EQ(lookupKerning(*damaged, glyph('A'), glyph('V')), 0);
}

// A font whose data is the given bytes alone, for the GPOS pieces.
Font fontOfBytes(const Bytes& bytes) {
  Font font;
  font.data = std::make_shared<const Bytes>(bytes);
  return font;
}

TEST(GposKerning, PairPosFormat2Classes) {
  // PairPos format 2: coverage of glyphs 5 and 6; ClassDef1 gives 6 class 1;
  // ClassDef2 gives glyph 9 class 1 and glyph 10 class 7 (past Class2Count 2).
  Bytes s;
  for (int v : {2, 24, 0x0004, 0, 32, 40, 2, 2}) appendU16be(s, v);
  for (int v : {10, 20, 30, 40}) test::appendI16(s, v);        // class1 0..1 x class2 0..1
  for (int v : {1, 2, 5, 6}) appendU16be(s, v);                // coverage format 1
  for (int v : {1, 6, 1, 1}) appendU16be(s, v);                // ClassDef1 format 1
  for (int v : {2, 2, 9, 9, 1, 10, 10, 7}) appendU16be(s, v);  // ClassDef2 format 2
  Font font = fontOfBytes(s);
  EXPECT_EQ(coverageIndex(font, 24, 6), 1);
  EXPECT_EQ(coverageIndex(font, 24, 7), -1);
  EXPECT_EQ(glyphClass(font, 32, 6), 1);
  EXPECT_EQ(glyphClass(font, 40, 10), 7);
  EXPECT_EQ(glyphClass(font, 40, 11), 0);
  EXPECT_EQ(pairAdjustment(font, 0, 6, 9).xAdvance, 40);
  EXPECT_EQ(pairAdjustment(font, 0, 5, 3).xAdvance, 10);
  EXPECT_FALSE(pairAdjustment(font, 0, 7, 9).found);   // left not covered
  EXPECT_FALSE(pairAdjustment(font, 0, 6, 10).found);  // class 7 of 2
  font.gposPairSubtables = {0};
  font.gposLookupEnds = {1};
  EXPECT_EQ(lookupKerning(font, 6, 10), 0);
  EXPECT_TRUE(font.gposKernCache.contains(std::int64_t{6} << 32 | 10));
  EXPECT_EQ(valueRecordSize(0x0105), 4);  // bits above 7 do not count
  EXPECT_EQ(valueRecordSize(0x00FF), 16);
}

// A kern table of version 0 from subtables (coverage, pairs).
struct KernSubtable {
  int coverage;
  std::vector<std::array<int, 3>> pairs;
  int length = -1;  // the written length; -1: the true one
};
Bytes kernTable(const std::vector<KernSubtable>& subtables, int version = 0) {
  Bytes out;
  appendU16be(out, version);
  appendU16be(out, static_cast<std::uint32_t>(subtables.size()));
  for (const KernSubtable& t : subtables) {
    appendU16be(out, 0);
    appendU16be(out, t.length >= 0 ? t.length : static_cast<int>(14 + 6 * t.pairs.size()));
    appendU16be(out, t.coverage);
    appendU16be(out, static_cast<std::uint32_t>(t.pairs.size()));
    for (int i = 0; i < 3; ++i) appendU16be(out, 0);
    for (const auto& [l, r, v] : t.pairs) {
      appendU16be(out, l);
      appendU16be(out, r);
      test::appendI16(out, v);
    }
  }
  return out;
}

FontPtr fontWithKern(const Bytes& kern) {
  return parseTrueType(test::glyfFont({test::simpleGlyph({{{0, 0}, {1, 1}}})}, {{"kern", kern}}),
                       0);
}

TEST(KernTable, Subtables) {
  // A format 2 subtable is stepped over; the next is read. A later pair
  // replaces an earlier one.
  FontPtr font = fontWithKern(kernTable({{0x0001, {{1, 2, -80}, {3, 4, 25}}},
                                         {0x0201, {{1, 2, -9}}},
                                         {0x0001, {{3, 4, 30}}},
                                         {0x0000, {{5, 6, 11}}}}));
  EXPECT_EQ(lookupKerning(*font, 1, 2), -80.0);
  EXPECT_EQ(lookupKerning(*font, 2, 1), 0);
  EXPECT_EQ(lookupKerning(*font, 3, 4), 30);
  EXPECT_EQ(lookupKerning(*font, 5, 6), 0);  // not horizontal
  EXPECT_TRUE(fontWithKern(kernTable({{0x0001, {{1, 2, -80}}}}, 1))->kernPairs.empty());
  // Subtables of length 0, or overlapping ones, would read the same pairs
  // without end: reading stops below a header's length and past the pairs
  // the table's length can hold.
  std::vector<KernSubtable> zero(1, {0x0001, {{1, 2, -3}}, 0});
  zero.push_back({0x0001, {{7, 8, 4}}});
  FontPtr stuck = fontWithKern(kernTable(zero));
  EXPECT_TRUE(stuck->kernPairs.empty());
  // 65,535 subtable headers of length 14 back to back, each claiming 6,000
  // pairs: the following headers. Read in full that is 3.9e8 pairs, the last
  // ones past the end of the file.
  Bytes overlapping;
  appendU16be(overlapping, 0);
  appendU16be(overlapping, 65535);
  for (int i = 0; i < 65535; ++i) {
    for (int v : {0, 14, 1, 6000, 0, 0, 0}) appendU16be(overlapping, v);
  }
  FontPtr capped = fontWithKern(overlapping);
  EXPECT_FALSE(capped->kernPairs.empty());
  EXPECT_EQ(lookupKerning(*capped, 0, 14), 1);
}

}  // namespace
}  // namespace torlen
