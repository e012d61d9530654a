// Oracle: poppler's pdfimages -list for the pictures in the written file; the pictures are
// rendered for real with Mesa's software OpenGL, off-screen on EGL's surfaceless platform.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "document/sheets.h"
#include "gpu/gl/gl_fixture.h"
#include "sheets/quotepages/quotepages.h"
#include "sheets/quotewindow/quotewindow.h"
#include "sheets/sheet_pages.h"
#include "simulation/pictures/pictures.h"
#include "simulation/scene/scene.h"
#include "ui/widgets/windows.h"

namespace torlen {
namespace {

// Counts the different images stored in the PDF, not how often they are drawn. pdfimages prints a
// row for each use on a page, and the set keeps one entry per object number, so a logo on two
// pages counts once.
std::size_t imageObjects(const PageDoc& doc) {
  test::TempDir dir;
  const std::string pdf = test::writePdf(dir, doc, "pictures.pdf");
  std::istringstream in(test::runOrFail("pdfimages -list " + test::shellQuote(pdf)));
  std::set<std::string> objects;
  std::string line;
  // The listing starts with a row of column titles and a row of dashes.
  for (int skip = 0; skip < 2 && std::getline(in, line); ++skip) {}
  while (std::getline(in, line)) {
    std::istringstream f(line);
    std::vector<std::string> col;
    for (std::string w; f >> w;) col.push_back(w);
    // Column 2 is the type and column 10 the object number. Asking for "image" leaves out the rows
    // for transparency masks.
    if (col.size() > 10 && col[2] == "image") objects.insert(col[10]);
  }
  return objects.size();
}

struct QuotePictures : test::GlTest {
  AppStateRef app;
  Quote quote;

  void SetUp() override {
    GlTest::SetUp();
    // A fatal failure in the base ends only the base's SetUp, so it has to be asked for here
    // before GL is used.
    if (HasFatalFailure()) return;
    app = test::sheetApp();
    test::loadSheetPageFonts(*app);
    app->renderer3d = newRenderer3D();
    app->settings.simResolution = 128;
    partPicturesOf(*app).pictureWidth = 300;
    partPicturesOf(*app).pictureHeight = 200;
    Document& doc = *app->doc;
    doc.job.width = doc.baseWidth = 120;
    doc.job.height = doc.baseHeight = 80;
    doc.job.doubleSided = true;
    // One cut for each side, starting at 20 on the top and at 50 on the bottom, with ids 1 and 2.
    for (std::int64_t side : {0, 1}) {
      ToolpathPtr tp =
          test::sheetToolpath("Cut " + std::to_string(side),
                              test::squareCut(20 + 30.0 * static_cast<double>(side), 20, 30));
      tp->id = side + 1;
      tp->side = side;
      tp->seconds = 120;
      doc.toolpaths.push_back(tp);
    }
    quote = newQuote(defaultQuoteRates(), "Q-0001", "2026-11-14");
    // The job is built from the document, so the toolpaths have to be in place first. A test that
    // changes them builds it again.
    quote.job = buildQuoteJob(*app);
  }
  void TearDown() override {
    // The app holds the 3D renderer, so it is dropped before the base tears down GL.
    dropAppState(app);
    GlTest::TearDown();
  }

  // Each call draws into a new document, so a test can compare the pages before and after the
  // pictures are made.
  PageCursor pages(double width, double height) {
    PageCursor c = test::sheetCursor(width, height);
    drawPartPictures(*app, c, quote, "Quote");
    return c;
  }
  static std::int64_t pageOf(const PageDoc& doc, const std::string& text) {
    for (std::size_t i = 0; i < doc.pages.size(); ++i)
      if (test::textOnPage(doc, static_cast<std::int64_t>(i), text))
        return static_cast<std::int64_t>(i);
    return -1;
  }
};

TEST_F(QuotePictures, EachMachinedSideHasItsDrawingAndPicture) {
  ASSERT_EQ(quote.job.sheets.size(), 1u);
  // Each entry is a sheet index and a side, here sheet 0 with its top (0) and its bottom (1).
  EXPECT_EQ(pictureSides(*app, quote), (std::vector<SheetSide>{{0, 0}, {0, 1}}));
  requestPartPictures(*app, quote);
  EXPECT_EQ(pendingPictures(*app), 2);

  // Pending, on A4 portrait: each paired side begins a page, top before bottom.
  PageCursor c = pages(210, 297);
  ASSERT_EQ(c.doc->pages.size(), 2u);
  const std::string size = sheetSizeText(*app, quote.job.sheets[0]);
  EXPECT_EQ(pageOf(*c.doc, "Top  \u00b7  " + size), 0);
  EXPECT_EQ(pageOf(*c.doc, "Bottom  \u00b7  " + size), 1);
  EXPECT_TRUE(test::textOnPage(*c.doc, 1, "The 3D picture is being made..."));
  // Every page's header has the logo, one image the pages share.
  EXPECT_EQ(imageObjects(*c.doc), 1u);

  ASSERT_TRUE(makeAllPictures(*app));
  c = pages(210, 297);
  EXPECT_EQ(test::pageItems(*c.doc, 0, pikImage).size(), 2u);
  EXPECT_EQ(test::pageItems(*c.doc, 1, pikImage).size(), 2u);
  // Four images are placed on the two pages, but the logo is stored once: 1 + 2 = 3.
  EXPECT_EQ(imageObjects(*c.doc), 3u) << "the logo and a picture of each side";
  EXPECT_FALSE(test::textOnPage(*c.doc, 0, "The 3D picture is being made..."));

  // On A4 landscape the drawing and the picture stand side by side, 131.5 by 128 mm each.
  c = pages(297, 210);
  ASSERT_EQ(c.doc->pages.size(), 2u);
  std::int64_t boxes = 0;
  // The width follows from the page: 297 less two margins of 14 and a gap of 6 leaves 263, and
  // half of that is 131.5. The right-hand frame thus starts at 14 + 131.5 + 6 = 151.5.
  for (const PageItem& r : test::pageItems(*c.doc, 0, pikRect))
    if (!r.fill && std::abs(r.w - 131.5) < 1e-9 && std::abs(r.h - 128) < 1e-9 &&
        std::abs(r.x - (14 + 131.5 + 6)) < 1e-9)
      ++boxes;
  EXPECT_EQ(boxes, 1) << "the picture's frame, right of the drawing";
  const std::vector<PageItem> images = test::pageItems(*c.doc, 0, pikImage);
  ASSERT_EQ(images.size(), 2u);
  EXPECT_GE(images[1].x, 14 + 131.5 + 6);
}

TEST_F(QuotePictures, RendersOnlyLeaveOutSidesWithNothingToCut) {
  Document& doc = *app->doc;
  doc.job.doubleSided = false;
  doc.toolpaths.pop_back();
  addSheet(doc, "Empty");
  quote.job = buildQuoteJob(*app);
  // The second quoted sheet is a copy of the first pointed at index 1, the document's empty sheet.
  // pictureSides still lists it, and it is the drawing of the pages that leaves it out.
  quote.job.sheets.push_back(quote.job.sheets[0]);
  quote.job.sheets.back().index = 1;
  quote.showDrawings = false;
  EXPECT_EQ(pictureSides(*app, quote), (std::vector<SheetSide>{{0, 0}, {1, 0}}));
  PageCursor c = pages(210, 297);
  ASSERT_EQ(c.doc->pages.size(), 1u);
  EXPECT_EQ(pageOf(*c.doc, "Empty  \u00b7  " + sheetSizeText(*app, quote.job.sheets[1])), -1);

  quote.showRenders = false;
  EXPECT_TRUE(pages(210, 297).doc->pages.empty());
}

TEST_F(QuotePictures, TheWindowsPagesAreReadyOnceThePicturesAreMade) {
  quote.showDrawings = false;
  app->doc->quotes.push_back(quote);
  openQuoteWindow(*app);
  quotePagesFrame(*app);
  ASSERT_TRUE(app->quotes.quotePages);
  // Each call of quotePagesFrame moves the work on, and the pages must not count as ready while a
  // picture is pending. The limit of 200 ends the loop if the pictures never finish.
  for (int frame = 0; frame < 200 && pendingPictures(*app) > 0; ++frame) {
    EXPECT_FALSE(quotePagesReady(*app));
    quotePagesFrame(*app);
  }
  EXPECT_TRUE(quotePagesReady(*app));
  EXPECT_EQ(imageObjects(*app->quotes.quotePages), 3u) << "the logo and a picture of each side";
}

}  // namespace
}  // namespace torlen
