/*
 * Tests the font part of the PDF writer: the map from glyphs back to Unicode, the escaped and
 * tagged base names, and the group of objects written for one face. Faces are copied before their
 * character map or family is altered, so odd inputs can be made from a real font. Output is
 * compared as text, mostly by its fixed parts.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "pages/page_fonts.h"
#include "pages/pdf/pdf_steps.h"

namespace torlen {
namespace {

// Searching again from at + 1 counts overlapping matches too.
std::size_t count(const std::string& text, const std::string& word) {
  std::size_t n = 0;
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
  return n;
}

TEST(PdfFonts, ToUnicodeMapsEachGlyphToItsSmallestCodePoint) {
  // A copy by value, so the edits to cmap below stay in this test.
  Font face = *test::pageFace("DejaVuSans");
  const std::int64_t a = glyphIndex(face, 'a');
  std::int64_t unmapped = 1;
  while (!codePointsOf(face, unmapped).empty()) ++unmapped;
  face.cmap[0x1F600] = unmapped;  // a glyph reached from beyond the BMP
  face.cmap[0x10FFFD] = a;        // a second code point of 'a'
  const std::int64_t glyphs[] = {0, a, unmapped};
  // Glyph 0 gets no entry, so two of the three remain. The letter keeps 0061 although 10FFFD now
  // leads to it as well, and 1F600 is written as the surrogate pair D83D DE00.
  const std::string cmap = toUnicodeCMap(face, glyphs);
  char expected[80];
  std::snprintf(expected, sizeof expected,
                "2 beginbfchar\n<0044> <0061>\n<%04llX> <D83DDE00>\nendbfchar\n",
                static_cast<unsigned long long>(unmapped));
  EXPECT_NE(cmap.find(expected), std::string::npos) << cmap;
  EXPECT_EQ(cmap.rfind("/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n", 0), 0u);
  EXPECT_TRUE(cmap.ends_with("endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n"));

  const std::int64_t none[] = {0};
  EXPECT_EQ(count(toUnicodeCMap(face, none), "beginbfchar"), 0u);
  std::set<std::int64_t> distinct;
  // A bfchar section may hold at most 100 entries, so 150 distinct glyphs must be split into 100
  // and 50. The set drops glyphs shared by several code points.
  for (char32_t c = 0x21; distinct.size() < 150; ++c)
    if (glyphIndex(face, c) != 0) distinct.insert(glyphIndex(face, c));
  const std::vector<std::int64_t> many(distinct.begin(), distinct.end());
  const std::string blocks = toUnicodeCMap(face, many);
  EXPECT_NE(blocks.find("100 beginbfchar\n"), std::string::npos);
  EXPECT_NE(blocks.find("50 beginbfchar\n"), std::string::npos);
}

TEST(PdfFonts, BaseNamesAreNameTokensWhateverTheFamily) {
  Font face = *test::pageFace("DejaVuSansMono");
  EXPECT_EQ(pdfBaseFontName(face, "TORLEM", false), "TORLEM+DejaVuSansMono");
  // Spaces are dropped; delimiters, # and bytes outside ASCII become # and two hex digits.
  face.family = "Odd (Font)/50% #1 \xC3\xA9";
  face.bold = true;
  EXPECT_EQ(pdfBaseFontName(face, "TORLEJ", true),
            "TORLEJ+Odd#28Font#29#2F50#25#231#C3#A9-Bold-Oblique");
  // A name token holds 127 bytes: a long family is cut there, never inside a character.
  face.family = std::string(118, 'a') + "\xC3\xA9\xC3\xA9";
  face.bold = false;
  // The limit counts bytes before escaping: 7 for the tag and plus sign, 118 letters and 2 for the
  // first accented letter make 127. The second would pass it and is left out whole.
  EXPECT_EQ(pdfBaseFontName(face, "TORLER", false), "TORLER+" + std::string(118, 'a') + "#C3#A9");
  face.family = std::string(200, 'b');
  EXPECT_EQ(pdfBaseFontName(face, "TORLER", false).size(), 127u);
  EXPECT_EQ(pdfFontTag(0), "TORLER");
  EXPECT_EQ(pdfFontTag(4), "TORLEM");
}

TEST(PdfFonts, AFontOfGlyphZeroAloneIsComplete) {
  PageDocPtr doc = newPageDoc(test::pageFace("DejaVuSans"));
  PdfWriter writer(*doc);
  // Returns the number of the Type0 font, the last of five objects; the descriptor, widths and
  // Unicode map come before it.
  const std::int64_t font = writeFontObjects(writer, *doc->regular, {0}, "TORLEB", false, false);
  EXPECT_EQ(font, 5);
  EXPECT_EQ(
      writer.objects[1].rfind("<< /Type /FontDescriptor /FontName /TORLEB+DejaVuSans /Flags 4 ", 0),
      0u);
  // Widths are in thousandths of an em, hence 1000 / 2048 for this face.
  EXPECT_NE(writer.objects[2].find("/W [0 [" +
                                   pdfNum(glyphAdvance(*doc->regular, 0) * 1000 / 2048) + "] ]"),
            std::string::npos)
      << writer.objects[2];
  EXPECT_EQ(writer.objects[4],
            "<< /Type /Font /Subtype /Type0 /BaseFont /TORLEB+DejaVuSans /Encoding /Identity-H "
            "/DescendantFonts [3 0 R] /ToUnicode 4 0 R >>");
}

}  // namespace
}  // namespace torlen
