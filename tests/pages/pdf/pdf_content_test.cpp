/*
 * Compares page content streams, operator by operator, with the text a drawn item should produce.
 * Items are drawn into a PageDoc, a PdfWriter is made for it, pictures are written first so that
 * they have names, and only then is the page's stream built. Coordinates change on the way from
 * millimetres measured down from the top to points measured up from the bottom. The writer also
 * gathers the glyphs used and the picture names, so results depend on which writer is passed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "pages/page_fonts.h"
#include "pages/pdf/pdf_steps.h"

namespace torlen {
namespace {

constexpr double kNotANumber = std::numeric_limits<double>::quiet_NaN();

// A4 height, 297 mm, is 841.89 points, so a point at y 0 appears at 841.89 in the expected
// operators.
PageDocPtr onePage() {
  PageDocPtr doc = newPageDoc(test::pageFace("DejaVuSans"));
  addPage(*doc, 210, 297);
  return doc;
}

std::string contentOf(const PageDocPtr& doc) {
  PdfWriter writer(*doc);
  // This has to come before the content stream, because a picture that has no name in the writer
  // is left out of it.
  writePageImages(writer);
  return pageContentStream(writer, doc->pages[0]);
}

TEST(PdfContent, ShapesBecomeTheirOperators) {
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas below cannot capture; each gets the new document as
    // its argument.
    void (*draw)(PageDoc&);
    std::string ops;
  };
  // Widths of 0, 0.05 and NaN all give 0.142 points, which is 0.05 mm, while 0.06 gives 0.17: thin
  // strokes are raised to a minimum.
  const std::vector<Case> cases = {
      {"line of width 0", [](PageDoc& d) { drawPageLine(d, 0, 0, 0, 10, 0, 0, {}, 0); },
       "q 0 0 0 RG 0.142 w 1 J 0 841.89 m 28.346 841.89 l S Q\n"},
      {"line of 0.05, dashed", [](PageDoc& d) { drawPageLine(d, 0, 0, 0, 10, 0, 0.05, {}, 1); },
       "q 0 0 0 RG 0.142 w 1 J [2 2] 0 d 0 841.89 m 28.346 841.89 l S Q\n"},
      {"line of NaN", [](PageDoc& d) { drawPageLine(d, 0, 0, 0, 10, 0, kNotANumber, {}, 0); },
       "q 0 0 0 RG 0.142 w 1 J 0 841.89 m 28.346 841.89 l S Q\n"},
      {"line of 0.06",
       [](PageDoc& d) {
         // Colour parts are clamped to 0 to 1, so 2, -1, 0.5 is written as 1 0 0.5.
         drawPageLine(d, 0, 0, 0, 10, 0, 0.06, {2, -1, 0.5}, 0);
       },
       "q 1 0 0.5 RG 0.17 w 1 J 0 841.89 m 28.346 841.89 l S Q\n"},
      {"rect with neither", [](PageDoc& d) { drawPageRect(d, 0, 10, 10, 10, 10, false, {}, 0); },
       ""},
      {"rect with both",
       [](PageDoc& d) {
         // PDF wants the lower left corner: 297 - 20 - 5 = 272 mm, or 771.024 points. Fill and
         // stroke are two separate groups.
         drawPageRect(d, 0, 10, 20, 10, 5, true, {0, 1, 0}, 1);
       },
       "q 0 1 0 rg 28.346 771.024 28.346 14.173 re f Q\n"
       "q 0 1 0 RG 2.835 w 28.346 771.024 28.346 14.173 re S Q\n"},
      {"filled path without a width",
       [](PageDoc& d) {
         // Width 0 on a filled path means no stroke, hence f; with a width it becomes b, which
         // closes, fills and strokes. Unfilled paths end in S when open and s when closed.
         const Vec2 p[] = {{0, 0}, {10, 10}, {0, 10}};
         drawPagePath(d, 0, p, 0, {}, false, true);
       },
       "q 0 0 0 RG 0 0 0 rg 0.142 w 1 J 1 j 0 841.89 m 28.346 813.543 l 0 813.543 l f Q\n"},
      {"filled, stroked path",
       [](PageDoc& d) {
         const Vec2 p[] = {{0, 0}, {10, 10}};
         drawPagePath(d, 0, p, 0.2, {}, false, true);
       },
       "q 0 0 0 RG 0 0 0 rg 0.567 w 1 J 1 j 0 841.89 m 28.346 813.543 l b Q\n"},
      {"open path",
       [](PageDoc& d) {
         const Vec2 p[] = {{0, 0}, {10, 10}};
         drawPagePath(d, 0, p, 0.2, {}, false, false);
       },
       "q 0 0 0 RG 0 0 0 rg 0.567 w 1 J 1 j 0 841.89 m 28.346 813.543 l S Q\n"},
      {"closed path",
       [](PageDoc& d) {
         const Vec2 p[] = {{0, 0}, {10, 10}};
         drawPagePath(d, 0, p, 0.2, {}, true, false);
       },
       "q 0 0 0 RG 0 0 0 rg 0.567 w 1 J 1 j 0 841.89 m 28.346 813.543 l s Q\n"},
  };
  for (const Case& c : cases) {
    PageDocPtr doc = onePage();
    c.draw(*doc);
    EXPECT_EQ(contentOf(doc), c.ops) << c.name;
  }
}

TEST(PdfContent, TextIsShownByGlyphIdInRunsSplitByKerning) {
  PageDocPtr doc = onePage();
  Font& face = *doc->regular;
  drawPageText(*doc, 0, 20, 30,
               "\xE4\xB8\xAD"
               "AV",
               12, 0, {});
  drawPageText(*doc, 0, 20, 40, "abc", 12, 0, {});
  PdfWriter writer(*doc);
  // The baseline is 297 - 30 = 267 mm from the bottom, 756.85 points.
  const std::string first = textItemOps(writer, doc->pages[0].items[0], 297);
  const double kern = lookupKerning(face, glyphIndex(face, 'A'), glyphIndex(face, 'V'));
  // Numbers in a TJ array are thousandths of the font size and are subtracted, hence the sign: a
  // kern of -128 in a 2048-unit face would be written as 62.5.
  ASSERT_NE(kern, 0);
  // No kerning after the glyph the face lacks; one between A and V.
  EXPECT_EQ(first, "BT /F1 12 Tf 56.693 756.85 Td 0 0 0 rg [<00000024> " +
                       pdfNum(-1000 * kern / face.unitsPerEm) + " <0039>] TJ ET\n");
  EXPECT_EQ(textItemOps(writer, doc->pages[0].items[1], 297),
            "BT /F1 12 Tf 56.693 728.504 Td 0 0 0 rg [<004400450046>] TJ ET\n");
  // Glyphs of both items collect in the set of font index 0, including glyph 0 for the missing
  // character.
  EXPECT_EQ(writer.glyphs[0], (std::unordered_set<std::int64_t>{0, 0x24, 0x39, 0x44, 0x45, 0x46}));
}

TEST(PdfContent, EachPictureIsWrittenOnceWhereverItIsPlaced) {
  PageDocPtr doc = newPageDoc(test::pageFace("DejaVuSans"));
  const std::vector<std::uint8_t> rgba = {1, 2, 3, 255, 4, 5, 6, 255};
  // Equal bytes but separate objects: sharing goes by image identity, so twin is written as a
  // second picture.
  PageImage shared = newPageImage(2, 1, rgba), twin = newPageImage(2, 1, rgba);
  for (int p = 0; p < 3; ++p) {
    addPage(*doc, 100, 100);
    drawPageImage(*doc, p, shared, 0, 0, 10, 10);
  }
  drawPageImage(*doc, 2, twin, 0, 0, 10, 10);
  PdfWriter writer(*doc);
  // Takes object number 1, so the pictures become objects 2 and 3. Their ids, 1 and 2, count
  // pictures rather than objects.
  writer.addPlaceholder();
  writePageImages(writer);
  EXPECT_EQ(writer.objects.size(), 3u) << "two images, no soft masks";
  EXPECT_EQ(writer.objects[1].find("SMask"), std::string::npos);
  EXPECT_EQ(shared->id, 1);
  EXPECT_EQ(twin->id, 2);
  // A 10 mm picture at the top of a 100 mm page has its lower edge at 90 mm, 255.118 points.
  for (const DocPage& page : doc->pages)
    EXPECT_EQ(
        pageContentStream(writer, page).rfind("q 28.346 0 0 28.346 0 255.118 cm /Im1 Do Q\n", 0),
        0u);
  EXPECT_NE(pageContentStream(writer, doc->pages[2]).find("/Im2 Do Q\n"), std::string::npos);
  // The picture still has its id from the first writer, but this writer has not written it, so the
  // id alone does not place it.
  PdfWriter fresh(*doc);
  EXPECT_EQ(pageContentStream(fresh, doc->pages[0]), "")
      << "an image without a name writes nothing";
}

}  // namespace
}  // namespace torlen
