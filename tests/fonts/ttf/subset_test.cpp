// Oracle: fontTools (FontBuilder makes the small fonts; TTFont with checkChecksums=2 reads the
// subsets back and compares their glyf bytes with the source's) and FreeType (outline points).
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/byte_reader.h"
#include "base/errors.h"
#include "fonts/font_oracles.h"
#include "fonts/sfnt_builder.h"
#include "fonts/ttf/ttf.h"
#include "fonts/ttf/ttf_steps.h"
#include "support/error_text.h"

namespace torlen {
namespace {

using test::shellQuote;

// The directory fields after the sfnt version, and the data offset held in the first table record.
struct Header {
  std::uint16_t numTables, searchRange, entrySelector, rangeShift;
  std::uint32_t firstOffset;
};
// The directory's counts follow the 4-byte version. The first record starts at byte 12 and keeps
// its offset after a 4-byte tag and a 4-byte checksum, at byte 20, so the font needs at least 24
// bytes.
Header headerOf(const Bytes& font) {
  return {loadU16be(font.data() + 4), loadU16be(font.data() + 6), loadU16be(font.data() + 8),
          loadU16be(font.data() + 10), loadU32be(font.data() + 12 + 8)};
}

// Gives one id per code point in text order and keeps repeats, so the two l's of "Hello" ask for
// the same glyph twice.
std::vector<std::int64_t> glyphsOf(const Font& face, std::u32string_view text) {
  std::vector<std::int64_t> ids;
  for (char32_t c : text) ids.push_back(glyphIndex(face, c));
  return ids;
}

// Skips the label before the first space and reads integers up to the end or the first word that
// is not one: "x 0 4" gives {0, 4}, and a label alone gives an empty list.
std::vector<std::int64_t> numbers(const std::string& line) {
  std::istringstream in(line.substr(line.find(' ') + 1));
  std::vector<std::int64_t> out;
  for (std::int64_t v; in >> v;) out.push_back(v);
  return out;
}

// Each case is subset and written to disk first; one oracle call then reports on all the files,
// and its lines are checked block by block in the order of the cases.
TEST(SubsetTrueType, SubsetsValidateKeepIdsAndCarryTheSourceOutlines) {
  test::TempDir dir;
  const std::string six = (dir / "six.ttf").string(), nine = (dir / "nine.ttf").string();
  test::fontOracle("tables " + shellQuote(six) + " " + shellQuote(nine));

  struct Case {
    std::string name, source;
    std::vector<std::int64_t> ask;  // filled below for DejaVu
    // The glyph ids the oracle must list as having outline bytes, in ascending order.
    std::vector<std::int64_t> kept;
    // The expected table tags in the order the oracle prints them; an empty list skips the check.
    std::vector<std::string> tables;
  };
  const FontPtr dejavu = loadFontFile(test::kDejaVuSans);
  std::vector<std::int64_t> text = glyphsOf(*dejavu, U"Hello Äé ñ");
  // A negative id and the first id past the last glyph: the subset must ignore both.
  text.push_back(-3);
  text.push_back(dejavu->numGlyphs);
  // The oracle lists the glyphs with outline bytes: the kept ones but the space.
  std::vector<std::int64_t> drawn = glyphClosure(*dejavu, text);
  std::erase(drawn, glyphIndex(*dejavu, ' '));
  // Glyph 0 is kept even when nothing is asked for. In "six", asking twice for glyph 3 brings in 1
  // and 2 once each; in "nine", glyph 4 brings in nothing but glyph 0.
  std::vector<Case> cases = {
      {"dejavu", test::kDejaVuSans, text, drawn, {}},
      {"dejavu-empty", test::kDejaVuSans, {}, {0}, {}},
      {"six", six, {3, 3}, {0, 1, 2, 3}, {"glyf", "head", "hhea", "hmtx", "loca", "maxp"}},
      {"nine",
       nine,
       {4},
       {0, 4},
       {"cvt_", "fpgm", "glyf", "head", "hhea", "hmtx", "loca", "maxp", "prep"}},
  };
  std::string args = "subsetcheck";
  std::vector<Bytes> subsets;
  for (const Case& c : cases) {
    const FontPtr face = loadFontFile(c.source);
    subsets.push_back(subsetTrueType(*face, c.ask));
    const std::string path = (dir / (c.name + ".sub.ttf")).string();
    test::writeFile(path, subsets.back());
    args += " " + shellQuote(c.source) + " " + shellQuote(path);
  }
  const std::vector<std::string> lines = test::fontOracle(args);
  // The blocks are indexed without further checks below, so a wrong line count has to end the test
  // here: four cases need 28 lines.
  ASSERT_EQ(lines.size(), 7 * cases.size()) << "one block of seven lines per subset";
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const std::string* block = &lines[7 * i];
    EXPECT_EQ(block[0], "checksums ok") << c.name;
    // The head table's checkSumAdjustment is chosen so that the whole file, summed as 32-bit
    // words, gives this constant of the sfnt format; the oracle prints it in decimal.
    EXPECT_EQ(block[1], "sum " + std::to_string(0xB1B0AFBAu)) << c.name;
    EXPECT_EQ(block[2], "loca 1") << c.name;
    const std::vector<std::int64_t> counts = numbers(block[3]);
    ASSERT_EQ(counts.size(), 2u);
    EXPECT_EQ(counts[0], counts[1]) << c.name;
    if (!c.tables.empty()) {
      std::string expected = "tables";
      for (const std::string& t : c.tables) expected += " " + t;
      EXPECT_EQ(block[4], expected) << c.name;
    }
    EXPECT_EQ(numbers(block[5]), c.kept) << c.name;
    // Nothing follows the label when no glyph's bytes differ from the source's; the trailing space
    // is part of the line.
    EXPECT_EQ(block[6], "mismatch ") << c.name;
  }
  // The directory: 16 x the largest power of two, its log and the rest.
  const Header small = headerOf(subsets[2]), full = headerOf(subsets[3]);
  // With 6 tables the largest power of two is 4: 4 x 16 = 64, its log is 2, and 6 x 16 - 64 = 32
  // remains.
  EXPECT_EQ(
      (std::vector<int>{small.numTables, small.searchRange, small.entrySelector, small.rangeShift}),
      (std::vector<int>{6, 64, 2, 32}));
  // With 9 tables it is 8: 8 x 16 = 128, its log is 3, and 9 x 16 - 128 = 16 remains.
  EXPECT_EQ(
      (std::vector<int>{full.numTables, full.searchRange, full.entrySelector, full.rangeShift}),
      (std::vector<int>{9, 128, 3, 16}));
  // The 12-byte header and nine 16-byte records end at 156, so the first record's data follows the
  // directory without a gap.
  EXPECT_EQ(full.firstOffset, 156u);

  // DejaVu's accented letters are composites whose parts come along; FreeType draws every kept
  // glyph of the subset as it draws the source's, and the dropped ones as nothing.
  const std::vector<std::int64_t>& kept = cases[0].kept;
  // The subtraction takes off the two ids outside the font, leaving ten characters. They have only
  // seven distinct drawn letters, eight glyphs with glyph 0, so a count above ten needs
  // components.
  EXPECT_GT(kept.size(), text.size() - 2) << "components added";
  test::FtFace source(test::kDejaVuSans), subset(subsets[0]);
  ASSERT_TRUE(source.get() && subset.get());
  for (std::int64_t g : kept) {
    const auto a = test::freeTypeSegments(subset.get(), g),
               b = test::freeTypeSegments(source.get(), g);
    // The sizes are asserted before the loops because both outlines are indexed with the subset's
    // counts.
    ASSERT_EQ(a.size(), b.size()) << g;
    for (std::size_t s = 0; s < a.size(); ++s) {
      ASSERT_EQ(a[s].points.size(), b[s].points.size()) << g;
      for (std::size_t p = 0; p < a[s].points.size(); ++p) {
        EXPECT_EQ(a[s].points[p].x, b[s].points[p].x) << g;
        EXPECT_EQ(a[s].points[p].y, b[s].points[p].y) << g;
      }
    }
  }
  const std::int64_t dropped = glyphIndex(*dejavu, 'Z');
  EXPECT_FALSE(std::count(kept.begin(), kept.end(), dropped));
  EXPECT_TRUE(test::freeTypeSegments(subset.get(), dropped).empty());
  // The source does draw this glyph, so the empty outline in the subset comes from the dropping
  // and not from the font.
  EXPECT_FALSE(test::freeTypeSegments(source.get(), dropped).empty());
}

TEST(SubsetTrueType, ClosureReachesComponentsAndSkipsIdsOutsideTheFont) {
  const FontPtr dejavu = loadFontFile(test::kDejaVuSans);
  const std::int64_t aring = glyphIndex(*dejavu, U'Ä');
  const std::vector<std::int64_t> parts = componentGlyphs(*dejavu, aring);
  ASSERT_FALSE(parts.empty()) << "Ä is a composite in DejaVu Sans";
  // A repeated id, a negative one, the first id past the end and one further on: only the first
  // may have an effect.
  const std::int64_t ask[] = {aring, aring, -1, dejavu->numGlyphs, dejavu->numGlyphs + 7};
  // The expected set is built from the direct components and the closure of each, which covers
  // parts that are composites themselves. Each of those closures also holds glyph 0, hence the
  // removal of duplicates below.
  std::vector<std::int64_t> expected = {0, aring};
  for (std::int64_t p : parts)
    for (std::int64_t q : glyphClosure(*dejavu, std::vector<std::int64_t>{p}))
      expected.push_back(q);
  std::sort(expected.begin(), expected.end());
  expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
  // The comparison is of whole vectors, so the closure must come back sorted and without repeats.
  EXPECT_EQ(glyphClosure(*dejavu, ask), expected);
  EXPECT_EQ(glyphClosure(*dejavu, {}), std::vector<std::int64_t>{0});
}

TEST(SubsetTrueType, ChecksumsAndADamagedHead) {
  // The sum adds big-endian 32-bit words modulo 2^32: 1 + 2 = 3, 0xFFFFFFFF + 1 wraps to 0, and a
  // last word of three bytes is filled up with a zero byte.
  const std::vector<std::pair<Bytes, std::uint32_t>> sums = {
      {{}, 0},
      {{0, 0, 0, 1, 0, 0, 0, 2}, 3},
      {{0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 1}, 0},
      {{1, 2, 3}, 0x01020300},
  };
  for (const auto& [bytes, sum] : sums) EXPECT_EQ(tableChecksum(bytes), sum);
  Bytes out;
  appendU16(out, 0x1234);
  appendU32(out, 0xA1B2C3D4);
  EXPECT_EQ(out, (Bytes{0x12, 0x34, 0xA1, 0xB2, 0xC3, 0xD4}));

  // A face whose head table is cut short after loading.
  const FontPtr dejavu = loadFontFile(test::kDejaVuSans);
  // The change is made to a copy, which leaves the loaded font as it was.
  Font face = *dejavu;
  // A head table has 54 bytes, so 50 is too short even though the file's bytes are still there.
  face.tables[tableTag("head")].length = 50;
  EXPECT_EQ(test::valueErrorOf([&] { subsetTrueType(face, std::vector<std::int64_t>{1}); }),
            "damaged font file (head)");
}

}  // namespace
}  // namespace torlen
