// Oracles: fontTools' head, hhea, maxp, OS/2 and name tables, read with the
// loader's rules in font_oracle.py, on packaged fonts, the CJK collection, a
// CFF2 font and a glyf collection built with fontTools' TTCollection.
#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "fonts/font_oracles.h"
#include "fonts/sfnt_builder.h"
#include "fonts/ttf/ttf.h"
#include "support/byte_fixtures.h"
#include "support/error_text.h"

namespace torlen {
namespace {

using test::valueErrorOf;

class FontSummary : public testing::TestWithParam<test::FontCase> {};

// Numbers are parsed from the oracle's text before comparing, while names and bounds are compared
// as text.
TEST_P(FontSummary, MatchesFontTools) {
  const std::string path = GetParam().file();
  const int faceIndex = GetParam().face;
  FontPtr font = parseTrueType(test::readFile(path), faceIndex);
  const test::OracleMetrics m = test::oracleMetrics(path, faceIndex);
  // A key that the oracle did not print makes at() throw, so a missing value cannot pass as an
  // empty one.
  auto value = [&](const char* key) { return m.values.at(key); };
  EXPECT_EQ(font->unitsPerEm, std::stod(value("unitsPerEm")));
  EXPECT_EQ(font->ascender, std::stod(value("ascender")));
  EXPECT_EQ(font->descender, std::stod(value("descender")));
  EXPECT_EQ(font->lineGap, std::stod(value("lineGap")));
  EXPECT_EQ(font->numGlyphs, std::stoll(value("numGlyphs")));
  EXPECT_EQ(font->numberOfHMetrics, std::stoll(value("numberOfHMetrics")));
  EXPECT_EQ(font->family, value("family"));
  EXPECT_EQ(font->subfamily, value("subfamily"));
  EXPECT_EQ(font->fullName, value("fullName"));
  EXPECT_EQ(font->bold, value("bold") == "1");
  EXPECT_EQ(font->italic, value("italic") == "1");
  const FontBounds b = fontBounds(*font);
  // The four bounds are joined in the oracle's order, xMin, yMin, xMax, yMax, so one comparison
  // covers them.
  EXPECT_EQ(std::to_string(b.xMin) + " " + std::to_string(b.yMin) + " " + std::to_string(b.xMax) +
                " " + std::to_string(b.yMax),
            value("bounds"));
  // A loaded font has outlines from exactly one source, either glyf or CFF.
  EXPECT_EQ(font->hasGlyf, font->cff == nullptr);
}

INSTANTIATE_TEST_SUITE_P(PackagedFonts, FontSummary,
                         testing::Values(test::FontCase{"DejaVuSans", test::kDejaVuSans},
                                         test::FontCase{"DejaVuSansBold", test::kDejaVuSansBold},
                                         test::FontCase{"NotoSans", test::kNotoSans},
                                         test::FontCase{"LiberationSerifItalic",
                                                        test::kLiberationSerifItalic},
                                         test::FontCase{"Inter", test::kInter},
                                         test::FontCase{"NimbusSans", test::kNimbusSans},
                                         test::FontCase{"NimbusRomanBold", test::kNimbusRomanBold},
                                         test::FontCase{"FreeSerif", test::kFreeSerif},
                                         test::FontCase{"Cantarell", test::kCantarell},
                                         test::FontCase{"NotoSansCjkFace0", test::kNotoCjk, 0},
                                         test::FontCase{"NotoSansCjkFace7", test::kNotoCjk, 7},
                                         test::FontCase{"Cff2VariableFont", ""}),
                         test::fontCaseName);

const Bytes kSquareGlyph = test::simpleGlyph({{{0, 0}, {100, 0}, {100, 100}}});

// A font with one glyph in which a test can put its own version of a table.
Bytes fontWith(const test::Tables& replace) { return test::glyfFont({kSquareGlyph}, replace); }

// Builds a font with the five tables below except the one named. A tag that matches none, such as
// "none", leaves the font whole. The Failures test shortens the file to damage glyf, so glyf has
// to stay last.
Bytes withoutTable(const std::string& tag) {
  auto [glyf, loca] = test::glyfAndLoca({kSquareGlyph});
  test::Tables tables = {{"head", test::headTable()},
                         {"hhea", test::hheaTable(800, -200, 0, 1)},
                         {"hmtx", test::hmtxTable({{500, 0}})},
                         {"loca", loca},
                         {"glyf", glyf}};
  std::erase_if(tables, [&](const auto& t) { return t.first == tag; });
  return test::buildSfnt(tables);
}

// A collection header announcing `count` faces whose offsets all point at
// one font after the offsets.
Bytes collection(std::uint32_t count, std::uint32_t written, const Bytes& font) {
  Bytes out = test::bytesOf("ttcf");
  appendU32be(out, 0x00010000);
  appendU32be(out, count);
  // The header takes 12 bytes and each written offset 4, so with one offset the font begins at
  // byte 16. The number written may be smaller than the count announced, which makes a header that
  // promises more faces than it lists.
  const auto fontAt = static_cast<std::uint32_t>(12 + 4 * written);
  for (std::uint32_t i = 0; i < written; ++i) appendU32be(out, fontAt);
  // Table offsets in a collection count from the start of the file.
  Bytes shifted = font;
  // The number of tables is at byte 4 of the font, and the records of 16 bytes follow its 12-byte
  // header. The table's offset is at byte 8 of a record.
  for (std::size_t r = 12; r + 16 <= 12 + 16 * std::size_t{loadU16be(&font[4])}; r += 16) {
    const std::uint32_t offset = loadU32be(&font[r + 8]) + fontAt;
    // The offset is written back with its highest byte first, as loadU32be reads it.
    shifted[r + 8] = static_cast<std::uint8_t>(offset >> 24);
    shifted[r + 9] = static_cast<std::uint8_t>(offset >> 16);
    shifted[r + 10] = static_cast<std::uint8_t>(offset >> 8);
    shifted[r + 11] = static_cast<std::uint8_t>(offset);
  }
  test::appendBytes(out, shifted);
  return out;
}

TEST(FontFile, Failures) {
  Bytes pastEnd = withoutTable("none");
  pastEnd.resize(pastEnd.size() - 8);  // the last table, glyf, now runs past the end: dropped
  // In the 12 header bytes, 3 records and 12 bytes into the fourth lies the top byte of the
  // table's length.
  Bytes hmtxPastEnd = fontWith({});
  // hmtx is the fourth record: its length reaches past the end of the file.
  hmtxPastEnd[12 + 16 * 3 + 12] = 0x7F;
  Bytes shortDirectory = fontWith({});
  // This leaves room for two records, fewer than the header announces.
  shortDirectory.resize(12 + 16 * 2);
  // The message is compared in full. A case that loads without an error expects the text "no
  // error".
  struct Case {
    const char* what;
    Bytes bytes;
    std::int64_t face;
    std::string message;
  };
  // A table that reaches past the end of the file counts as absent, so hmtx past the end gives the
  // same message as a missing head. The number of faces is limited to 4096, which makes 4095 the
  // highest valid face even when the header announces 10,000.
  const Case cases[] = {
      {"11 bytes", Bytes(11, 0), 0, "not a font file (too short)"},
      {"WOFF2", test::bytesOf("wOF2 and then some more"), 0, "WOFF2 fonts are not supported"},
      {"face 1 of a single font", fontWith({}), 1, "not a font collection"},
      {"a cut directory", shortDirectory, 0, "damaged font file"},
      {"no head", withoutTable("head"), 0, "not a TrueType font (missing head/hhea/hmtx)"},
      {"no hhea", withoutTable("hhea"), 0, "not a TrueType font (missing head/hhea/hmtx)"},
      {"hmtx past the end", hmtxPastEnd, 0, "not a TrueType font (missing head/hhea/hmtx)"},
      {"a short head", fontWith({{"head", Bytes(53, 0)}}), 0, "damaged font file"},
      {"a short hhea", fontWith({{"hhea", Bytes(35, 0)}}), 0, "damaged font file"},
      {"no outlines", withoutTable("glyf"), 0,
       "the font has no outlines Torlen can draw (bitmap or colour glyphs only)"},
      {"glyf past the end", pastEnd, 0,
       "the font has no outlines Torlen can draw (bitmap or colour glyphs only)"},
      {"no long metrics", fontWith({{"hhea", test::hheaTable(800, -200, 0, 0)}}), 0,
       "damaged font file (horizontal metrics)"},
      {"hmtx too short", fontWith({{"hhea", test::hheaTable(800, -200, 0, 2)}}), 0,
       "damaged font file (horizontal metrics)"},
      {"face -1 of a collection", collection(1, 1, fontWith({})), -1,
       "the collection has no face -1"},
      {"face 4096 of 10,000", collection(10000, 1, fontWith({})), 4096,
       "the collection has no face 4096"},
      {"the second face of two", collection(2, 2, fontWith({})), 1, "no error"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(valueErrorOf([&] { parseTrueType(c.bytes, c.face); }), c.message) << c.what;
  }
  // A 12-byte collection that announces one face has no room for its offset.
  Bytes tiny = test::bytesOf("ttcf");
  appendU32be(tiny, 0x00010000);
  appendU32be(tiny, 1);
  // This ends in a FontRangeError, where the cases above expect a ValueError.
  EXPECT_THROW(parseTrueType(tiny, 0), FontRangeError);
  // Counting the faces does not need their offsets, so the same 12 bytes still give 1.
  EXPECT_EQ(faceCount(tiny), 1);
  EXPECT_EQ(faceCount(collection(10000, 1, fontWith({}))), 4096);
  EXPECT_EQ(faceCount(fontWith({})), 1);
  // The one offset written belongs to face 0, which therefore loads although the other 9,999 have
  // none.
  EXPECT_EQ(parseTrueType(collection(10000, 1, fontWith({})), 0)->numGlyphs, 1);
  // Face 1's offset is read from the font after the header: far past the end.
  EXPECT_EQ(valueErrorOf([&] { parseTrueType(collection(10000, 1, fontWith({})), 1); }),
            "damaged font file");
  EXPECT_THROW(loadFontFile("/nonexistent/font.ttf"), IOError);
}

TEST(FontFile, VerticalMetricsAndUnits) {
  // Builds an OS/2 table up to the Windows metrics: 62 zero bytes, fsSelection at 62, four more
  // bytes, the three typographic values from 68, then the Windows ascent at 74 and descent at 76.
  // That makes 78 bytes, so the 77 zero bytes used below are one short.
  auto os2 = [](int fsSelection, int typoAscender, int winAscent) {
    Bytes t(62, 0);
    appendU16be(t, fsSelection);
    appendU32be(t, 0);
    for (int v : {typoAscender, -300, 40}) test::appendI16(t, v);
    appendU16be(t, winAscent);
    appendU16be(t, 250);
    return t;
  };
  struct Case {
    const char* what;
    test::Tables tables;
    double ascender, descender, lineGap;
  };
  // Bit 0x80 of fsSelection asks for the typographic metrics, but an ascender of 0 there falls
  // back to hhea. The Windows metrics step in only when hhea has none. Their descent is stored as
  // a positive 250 and so becomes -250, while the line gap of 10 still comes from hhea.
  const Case cases[] = {
      {"hhea alone", {}, 800, -200, 90},
      {"typographic metrics asked for", {{"OS/2", os2(0x80, 700, 900)}}, 700, -300, 40},
      {"typographic metrics of 0", {{"OS/2", os2(0x80, 0, 900)}}, 800, -200, 90},
      {"Windows metrics for a zero ascender",
       {{"hhea", test::hheaTable(0, 0, 10, 1)}, {"OS/2", os2(0, 700, 900)}},
       900,
       -250,
       10},
      {"an OS/2 too short for metrics",
       {{"hhea", test::hheaTable(0, 0, 10, 1)}, {"OS/2", Bytes(77, 0)}},
       0,
       0,
       10},
  };
  for (const Case& c : cases) {
    FontPtr font = parseTrueType(fontWith(c.tables), 0);
    EXPECT_EQ(font->ascender, c.ascender) << c.what;
    EXPECT_EQ(font->descender, c.descender) << c.what;
    EXPECT_EQ(font->lineGap, c.lineGap) << c.what;
  }
  // A font that states 0 units per em is read as having 1000, so scales that divide by this value
  // stay finite.
  EXPECT_EQ(parseTrueType(fontWith({{"head", test::headTable(0, 1)}}), 0)->unitsPerEm, 1000);
  EXPECT_EQ(parseTrueType(fontWith({{"head", test::headTable(2048, 1)}}), 0)->unitsPerEm, 2048);
}

TEST(FontFile, Collections) {
  test::TempDir dir;
  const std::string ttc = (dir / "dejavu.ttc").string();
  // Packs both files into one collection, regular first, so face 0 is regular and face 1 bold.
  test::fontOracle("ttc " + test::shellQuote(ttc) + " " + test::shellQuote(test::kDejaVuSans) +
                   " " + test::shellQuote(test::kDejaVuSansBold));
  EXPECT_EQ(faceCount(test::readFile(ttc)), 2);
  FontPtr regular = loadFontFile(ttc);
  // The number after "#" selects the face. Without it, face 0 is loaded.
  FontPtr bold = loadFontFile(ttc + "#1");
  EXPECT_EQ(regular->fullName, "DejaVu Sans");
  EXPECT_EQ(bold->fullName, "DejaVu Sans Bold");
  EXPECT_TRUE(bold->bold);
  EXPECT_EQ(valueErrorOf([&] { loadFontFile(ttc + "#2"); }), "the collection has no face 2");
  // The faces outline as the single fonts do.
  FontPtr single = loadFontFile(test::kDejaVuSansBold);
  // The same glyph numbers are compared in both fonts, which shows that the table offsets of the
  // second face are resolved correctly.
  for (std::int64_t g : {0, 36, 1000, 5000}) {
    EXPECT_EQ(outlineGlyph(*bold, g).contours.size(), outlineGlyph(*single, g).contours.size());
    EXPECT_EQ(outlineGlyph(*bold, g).xMax, outlineGlyph(*single, g).xMax);
  }
  EXPECT_EQ(glyphIndex(*bold, 'A'), glyphIndex(*single, 'A'));
}

TEST(FaceSpec, Split) {
  test::TempDir dir;
  // The name itself ends like a face number, and the file is really created, because an existing
  // file of the full name takes precedence over splitting.
  const std::string file = (dir / "font#2").string();
  std::ofstream(file) << "x";
  struct Case {
    std::string spec;
    std::string path;
    std::int64_t face;
  };
  // Only the last "#" can split, and only when a path stands before it and a number made of digits
  // alone, small enough to be held, follows. In any other case the whole text is the path and the
  // face is 0. So "#5" stays whole for lack of a path, and "-3" is not a face number.
  const Case cases[] = {
      {"/fonts/a.ttc#3", "/fonts/a.ttc", 3},
      {"/fonts/a#1.ttc#12", "/fonts/a#1.ttc", 12},
      {"/fonts/a.ttc#", "/fonts/a.ttc#", 0},
      {"#5", "#5", 0},
      {"/fonts/a.ttc#3x", "/fonts/a.ttc#3x", 0},
      {"/fonts/a.ttc#-3", "/fonts/a.ttc#-3", 0},
      {"/fonts/a.ttc#99999999999999999999", "/fonts/a.ttc#99999999999999999999", 0},
      {"/fonts/a.ttf", "/fonts/a.ttf", 0},
      {file, file, 0},  // a file of exactly that name
      {file + "#1", file, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(splitFaceSpec(c.spec), std::make_pair(c.path, c.face)) << c.spec;
  }
}

// Loads bytes and outlines every glyph and kerns some pairs; a damaged font
// may only end in one of the font errors.
void loadAndUse(const Bytes& bytes) {
  // Only these two error types are caught. Any other exception leaves the function and fails the
  // test.
  try {
    FontPtr font = parseTrueType(bytes, 0);
    for (std::int64_t g = 0; g < font->numGlyphs; ++g) {
      // The inner try lets the loop go on after a glyph that cannot be read, so one damaged glyph
      // does not hide the rest.
      try {
        outlineGlyph(*font, g);
        // For the last glyph, g + 1 equals the number of glyphs, so a pair with a glyph out of
        // range is looked up too.
        lookupKerning(*font, g, g + 1);
      } catch (const FontRangeError&) {
      } catch (const ValueError&) {}
    }
  } catch (const FontRangeError&) {
  } catch (const ValueError&) {}
}

class DamagedFonts : public testing::TestWithParam<test::FontCase> {};

// Damages one small font in three ways, by regular cuts, by cuts inside its tables and by changed
// bytes, and loads each result. The test passes if nothing but a font error comes out.
TEST_P(DamagedFonts, EndInAFontError) {
  test::TempDir dir;
  const std::string small = (dir / "small.font").string();
  const std::string source = GetParam().file();
  // The font is reduced to a few characters because it is loaded again for each of the cuts and
  // the 1,500 rounds below.
  test::fontOracle("subset " + test::shellQuote(source) + " " + test::shellQuote(small) +
                   " 'AVaWo,ÅéTy'");
  const Bytes font = test::readFile(small);
  FontPtr whole = parseTrueType(font, 0);
  // A subset without enough glyphs would leave the rounds below little to read, so the test stops
  // here.
  ASSERT_GT(whole->numGlyphs, 8);
  // Cut at every 13th byte, and just inside and after every table.
  for (std::size_t cut = 0; cut < font.size(); cut += 13) {
    loadAndUse(Bytes(font.begin(), font.begin() + static_cast<std::ptrdiff_t>(cut)));
  }
  whole->tables.forEach([&](std::int64_t, const TableRange& range) {
    // The cuts leave one byte of the table, half of it, and all but its last byte.
    for (std::int64_t at :
         {range.offset + 1, range.offset + range.length / 2, range.offset + range.length - 1}) {
      // An empty table gives offset + length - 1 before its own start, and a position outside the
      // file would make an invalid range.
      if (at > 0 && at < static_cast<std::int64_t>(font.size())) {
        loadAndUse(Bytes(font.begin(), font.begin() + at));
      }
    }
  });
  // Bytes changed at random, a few at a time.
  std::mt19937 rng(7);
  for (int round = 0; round < 1500; ++round) {
    Bytes damaged = font;
    // One to four bytes are changed: round 0 changes one, round 3 four, and round 4 one again.
    for (int k = 0; k < 1 + round % 4; ++k) {
      // The value is drawn before the position, since the right side of an assignment is evaluated
      // first. This keeps the sequence the same across compilers.
      damaged[rng() % damaged.size()] = static_cast<std::uint8_t>(rng());
    }
    loadAndUse(damaged);
  }
}

INSTANTIATE_TEST_SUITE_P(SubsetFonts, DamagedFonts,
                         testing::Values(test::FontCase{"DejaVuSans", test::kDejaVuSans},
                                         test::FontCase{"NimbusSans", test::kNimbusSans},
                                         test::FontCase{"FreeSerif", test::kFreeSerif},
                                         test::FontCase{"Cff2VariableFont", ""}),
                         test::fontCaseName);

}  // namespace
}  // namespace torlen
