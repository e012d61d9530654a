/*
 * Exercises page documents before any PDF is made: which face a font index selects, which draw
 * calls store an item, and how text is measured, aligned, shortened and wrapped. The tests build
 * their own documents and read the stored items back directly, while most share one set of loaded
 * faces. Expected widths are computed from the face's advances or from measurePageText, not
 * written down as numbers. Lengths are in millimetres, font sizes in points.
 */
#include "pages/pagedoc/pagedoc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "base/errors.h"
#include "pages/page_fonts.h"
#include "support/error_text.h"

namespace torlen {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Holding one FontPtr per face lets the tests compare pointers to see which face was chosen.
struct Faces {
  FontPtr regular = test::pageFace("DejaVuSans");
  FontPtr bold = test::pageFace("DejaVuSans-Bold");
  FontPtr italic = test::pageFace("DejaVuSans-Oblique");
  FontPtr boldItalic = test::pageFace("DejaVuSans-Bold-Oblique");
  FontPtr mono = test::pageFace("DejaVuSansMono");
};
// The static is built on the first call, so the font files are read once and not during program
// start-up.
Faces& faces() {
  static Faces f;
  return f;
}

// Font units times size over units per em gives points, then millimetres: an advance of 1024 in a
// 2048-unit face at 12 points is 6 points, about 2.117 mm.
double advanceMm(const Font& face, char32_t c, double size) {
  return glyphAdvance(face, glyphIndex(face, c)) * size / face.unitsPerEm / kPointsPerMm;
}

// Fitting by its definition: every candidate measured from the start.
std::string fitByMeasuring(const PageDoc& doc, const std::string& text, double maxWidth,
                           double size) {
  // The whole text is tried without an ellipsis first; a text that fits exactly is returned
  // unchanged.
  if (maxWidth >= measurePageText(doc, text, size, 0)) return text;
  std::size_t kept = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    // This call moves pos past one code point, so a prefix ends between characters and the loop
    // advances.
    nextPageCodePoint(text, pos);
    if (measurePageText(doc, text.substr(0, pos) + "\xE2\x80\xA6", size, 0) > maxWidth) break;
    // Recorded only after the prefix fitted together with its ellipsis; if none fits, kept stays 0
    // and the ellipsis is returned alone.
    kept = pos;
  }
  return text.substr(0, kept) + "\xE2\x80\xA6";
}

TEST(PageDoc, NewDocumentsAndTheFaceOfEachIndex) {
  Faces& f = faces();
  PageDocPtr plain = newPageDoc(f.regular);
  EXPECT_EQ(plain->bold, f.regular);
  EXPECT_EQ(plain->author, "Torlen");
  EXPECT_TRUE(plain->compress);
  EXPECT_TRUE(plain->pages.empty());
  EXPECT_THROW(newPageDoc(nullptr), ValueError);

  struct Case {
    const char* name;
    FontPtr italic, boldItalic, mono;
    // Indexed by font number: regular, bold, italic, bold italic, mono.
    FontPtr expected[5];
  };
  // Italic and mono fall back to regular. Bold italic falls back to italic where there is one and
  // to bold otherwise, which is why the second case expects the italic face twice.
  const std::vector<Case> cases = {
      {"none", nullptr, nullptr, nullptr, {f.regular, f.bold, f.regular, f.bold, f.regular}},
      {"italic only",
       f.italic,
       nullptr,
       nullptr,
       {f.regular, f.bold, f.italic, f.italic, f.regular}},
      {"all", f.italic, f.boldItalic, f.mono, {f.regular, f.bold, f.italic, f.boldItalic, f.mono}},
  };
  for (const Case& c : cases) {
    PageDocPtr doc = newPageDoc(f.regular, f.bold);
    doc->italic = c.italic;
    doc->boldItalic = c.boldItalic;
    doc->mono = c.mono;
    for (int i = 0; i < 5; ++i) EXPECT_EQ(pageFont(*doc, i), c.expected[i]) << c.name << " " << i;
    // A number outside 0 to 4 is answered with the face of index 2 here, whereas drawing text with
    // index 5 throws.
    EXPECT_EQ(pageFont(*doc, 9), c.expected[2]) << c.name;
  }
}

TEST(PageDoc, DrawingAppendsCheckedItems) {
  PageDocPtr doc = newPageDoc(faces().regular);
  EXPECT_EQ(addPage(*doc, 210, 297), 0);
  EXPECT_EQ(addPage(*doc, 100, 50), 1);
  // Runs from (10, 20) to (30, 5). The item stores the extent, not the end point: w is 30 - 10 =
  // 20 and h is 5 - 20 = -15. Style 3 is stored as 1.
  drawPageLine(*doc, 0, 10, 20, 30, 5, 0.2, {}, 3);
  const PageItem& line = doc->pages[0].items.back();
  EXPECT_EQ(line.kind, pikLine);
  EXPECT_EQ(line.w, 20);
  EXPECT_EQ(line.h, -15);
  EXPECT_EQ(line.style, 1);
  // Skipped: empty text, short paths, images without pixels, anything not finite.
  const std::vector<Vec2> one = {{1, 1}}, bad = {{1, 1}, {kNaN, 2}};
  // These calls return quietly instead of throwing, so the item count below must still be the 1
  // left by the line.
  drawPageText(*doc, 0, 1, 1, "", 10, 0, {});
  drawPageText(*doc, 0, kNaN, 1, "x", 10, 0, {});
  drawPageText(*doc, 0, 1, 1, "x", kInf, 0, {});
  drawPagePath(*doc, 0, one, 0.1, {}, false, false);
  drawPagePath(*doc, 0, bad, 0.1, {}, false, false);
  drawPageImage(*doc, 0, nullptr, 0, 0, 10, 10);
  drawPageRect(*doc, 0, 0, kInf, 10, 10, true, {}, 0);
  drawPageLine(*doc, 0, 0, 0, kNaN, 1, 0.1, {}, 0);
  addPageLink(*doc, 0, kNaN, 0, 1, 1, "x");
  EXPECT_EQ(doc->pages[0].items.size(), 1u);
  EXPECT_TRUE(doc->pages[0].links.empty());
  // Rectangles keep whatever finite size they are given; links keep their targets.
  drawPageRect(*doc, 1, 5, 5, -3, 0, false, {}, 0);
  // An address link is kept even with an empty address, and page -1 tells it apart from a link to
  // a page.
  addPageLink(*doc, 1, 1, 2, 3, 4, "");
  addPageDestLink(*doc, 1, 1, 2, 3, 4, 0, 12.5);
  EXPECT_EQ(doc->pages[1].items[0].w, -3);
  EXPECT_EQ(doc->pages[1].links[0].page, -1);
  EXPECT_EQ(doc->pages[1].links[1].targetY, 12.5);

  // Unlike unusable geometry, a wrong page or font index is an error. It is raised before anything
  // is stored, as the unchanged count at the end shows.
  EXPECT_EQ(test::valueErrorOf([&] { drawPageText(*doc, 2, 1, 1, "x", 10, 0, {}); }),
            "page index 2 is outside the document");
  EXPECT_EQ(test::valueErrorOf([&] { drawPageRect(*doc, -1, 1, 1, 1, 1, true, {}, 0); }),
            "page index -1 is outside the document");
  EXPECT_EQ(test::valueErrorOf([&] { drawPageText(*doc, 0, 1, 1, "x", 10, 5, {}); }),
            "page text: font index 5 is not 0 to 4");
  EXPECT_EQ(doc->pages[0].items.size(), 1u);
}

TEST(PageDoc, MeasuringSumsAdvancesAndKerningAfterKnownGlyphs) {
  PageDocPtr doc = newPageDoc(faces().regular, faces().bold);
  const Font& face = *faces().regular;
  EXPECT_EQ(measurePageText(*doc, "", 12, 0), 0);
  EXPECT_DOUBLE_EQ(measurePageText(*doc, "A", 12, 0), advanceMm(face, 'A', 12));
  // Without a kerning pair here the next comparison would say nothing about kerning, so the test
  // stops if the face has none.
  ASSERT_NE(lookupKerning(*faces().regular, glyphIndex(face, 'A'), glyphIndex(face, 'V')), 0);
  EXPECT_LT(measurePageText(*doc, "AV", 12, 0),
            advanceMm(face, 'A', 12) + advanceMm(face, 'V', 12));
  // No kerning between the missing glyph and V.
  EXPECT_NEAR(measurePageText(*doc,
                              "\xE4\xB8\xAD"
                              "V",
                              12, 0),
              advanceMm(face, 0x4E2D, 12) + advanceMm(face, 'V', 12), 1e-12);
  EXPECT_NEAR(pageFontAscent(*doc, 10, 0), 10 * face.ascender / face.unitsPerEm / kPointsPerMm,
              1e-12);
  EXPECT_GT(pageFontDescent(*doc, 10, 0), 0);
  EXPECT_NEAR(ptToMm(72), 25.4, 1e-12);
}

TEST(PageDoc, TextIsReadAsLenientUtf8WithoutSwallowingCharacters) {
  struct Case {
    std::string text;
    std::u32string codePoints;
  };
  // A broken lead byte gives one code point and leaves the following bytes to be read on their
  // own, so the "(" after C3 survives. A complete sequence with an unusable value, such as the
  // five bytes from F8, gives a single U+FFFD.
  const std::vector<Case> cases = {
      {"a\xC3(", U"a\u00C3("},              // a lead byte without its continuation
      {"\xC3\xA9", U"\u00E9"},              // é
      {"\xF8\x88\x80\x80\x80", U"\uFFFD"},  // five bytes, above U+10FFFF
      {"\xED\xA0\x80x", U"\uFFFDx"},        // a surrogate
      {"\xE2\x82", U"\uFFFD\u0082"},        // cut off by the end
      {"\xFF\x80", U"\u00FF\u0080"},        // bytes that cannot lead
      {"\xF0\x9F\x98\x80", U"\U0001F600"},
  };
  for (const Case& c : cases) {
    std::u32string read;
    for (std::size_t pos = 0; pos < c.text.size();) read.push_back(nextPageCodePoint(c.text, pos));
    EXPECT_EQ(read, c.codePoints) << c.text;
  }
  PageDocPtr doc = newPageDoc(faces().regular);
  // Had the lone C3 taken the "(" with it, both widths would be equal.
  EXPECT_GT(measurePageText(*doc, "\xC3(", 12, 0), measurePageText(*doc, "\xC3", 12, 0));
}

TEST(PageDoc, AlignmentPlacesTheMeasuredText) {
  PageDocPtr doc = newPageDoc(faces().regular);
  addPage(*doc, 210, 297);
  const double w = measurePageText(*doc, "Wide text", 10, 0);
  // The box runs from x 10 to 60. Centring halves the space left over, right alignment ends the
  // text at 60, and the unknown alignment 7 is treated as left.
  for (auto [alignment, x] : std::vector<std::pair<int, double>>{
           {paLeft, 10}, {paCentre, 10 + (50 - w) / 2}, {paRight, 60 - w}, {7, 10}}) {
    drawPageTextAligned(*doc, 0, 10, 20, 50, "Wide text", 10, alignment, 0, {});
    EXPECT_NEAR(doc->pages[0].items.back().x, x, 1e-12) << alignment;
  }
}

TEST(PageDoc, FittingKeepsTheLongestPrefixThatFitsWithAnEllipsis) {
  PageDocPtr doc = newPageDoc(faces().regular);
  const std::string text = "AVAWAY To, Typewriter Ελληνικά";
  const double whole = measurePageText(*doc, text, 10, 0);
  // The limit is inclusive: a width equal to the measured one leaves the text whole.
  EXPECT_EQ(fitPageText(*doc, text, whole, 10, 0), text);
  // Even where the ellipsis itself is too wide, it is returned rather than an empty string.
  EXPECT_EQ(fitPageText(*doc, text, 0.1, 10, 0), "\xE2\x80\xA6");
  EXPECT_EQ(fitPageText(*doc, "", 0, 10, 0), "");
  // The inputs cover kerning across the cut, a broken lead byte, a character the face lacks, and a
  // text of only two narrow letters.
  for (const std::string& t : {text,
                               std::string("Wa\xC3(\xE4\xB8\xAD"
                                           "VAV"),
                               std::string("ii")})
    for (double width : {0.5, 2.0, 3.0, 5.0, 7.7, 12.0, 20.0, 30.0, 50.0})
      EXPECT_EQ(fitPageText(*doc, t, width, 10, 0), fitByMeasuring(*doc, t, width, 10))
          << t << " in " << width;
  // A very long text costs one pass.
  const std::string huge(200000, 'W');
  // The reference remeasures each prefix from the start, too slow for 200000 letters. The cut at
  // 30 mm falls within the first 100, so the shorter text must give the same answer.
  EXPECT_EQ(fitPageText(*doc, huge, 30, 10, 0), fitByMeasuring(*doc, huge.substr(0, 100), 30, 10));
}

TEST(PageDoc, WrappingBreaksAtSpacesAndKeepsParagraphs) {
  PageDocPtr doc = newPageDoc(faces().regular);
  const double word = measurePageText(*doc, "aaa bbb", 10, 0);
  struct Case {
    std::string text;
    double width;
    std::vector<std::string> lines;
  };
  // The exact width keeps "aaa bbb" on one line and 0.01 mm less breaks it. A break uses up one
  // space, so a second one stays at the end of the line. Leading spaces go, a final newline adds
  // an empty line, and a word wider than the limit stays whole.
  const std::vector<Case> cases = {
      {"", 50, {""}},
      {"aaa bbb\r\nccc", 50, {"aaa bbb", "ccc"}},
      {"aaa bbb\nccc", 50, {"aaa bbb", "ccc"}},
      {"a  b", 50, {"a  b"}},
      {"  lead", 50, {"lead"}},
      {"aaa\n\nbbb\n", 50, {"aaa", "", "bbb", ""}},
      {"aaa bbb", word, {"aaa bbb"}},
      {"aaa bbb", word - 0.01, {"aaa", "bbb"}},
      {"aaa  bbb", word, {"aaa ", "bbb"}},
      {"Unbreakablewordthatiswide x", 5, {"Unbreakablewordthatiswide", "x"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(wrapPageLines(*doc, c.text, c.width, 10, 0), c.lines) << c.text;
}

}  // namespace
}  // namespace torlen
