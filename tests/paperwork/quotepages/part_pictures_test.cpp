// Oracles: poppler's pdfimages -list for the pictures in the written file and mutool draw -F
// trace for the outlines and pictures as a reader paints them; the pictures are
// rendered for real with Mesa's software OpenGL, off-screen on EGL's surfaceless platform.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "document/sheets.h"
#include "gpu/gl/gl_fixture.h"
#include "paperwork/quotepages/quotepages.h"
#include "paperwork/quotewindow/quotewindow.h"
#include "paperwork/sheet_pages.h"
#include "simulation/pictures/pictures.h"
#include "simulation/scene/scene.h"
#include "ui/widgets/windows.h"

namespace torlen {
namespace {

std::size_t pictureImageObjects(const PageDoc& doc) {
  test::TempDir dir;
  const std::string pdf = test::writePdf(dir, doc, "pictures.pdf");
  std::istringstream in(test::runOrFail("pdfimages -list " + test::shellQuote(pdf)));
  std::set<std::string> objects;
  std::string line;
  for (int skip = 0; skip < 2 && std::getline(in, line); ++skip) {}
  while (std::getline(in, line)) {
    std::istringstream f(line);
    std::vector<std::string> col;
    for (std::string w; f >> w;) col.push_back(w);
    if (col.size() > 10 && col[2] == "image") objects.insert(col[10]);
  }
  return objects.size();
}

// A closed stroked outline or a painted image of a page as mutool draw -F trace reports it, in
// mm from the page's top left.
struct TracedBox {
  bool stroke = false, image = false;
  double x = 0, y = 0, w = 0, h = 0;
};

std::vector<TracedBox> tracedPage(const PageDoc& doc, int page) {
  test::TempDir dir;
  const std::string pdf = test::writePdf(dir, doc, "traced.pdf");
  const std::string trace = test::runOrFail("mutool draw -F trace -o - " + test::shellQuote(pdf) +
                                            " " + std::to_string(page));
  const double height = doc.pages.at(static_cast<std::size_t>(page - 1)).height;
  std::vector<TracedBox> out;
  // Stroked paths: points in PDF space, y up from the page's foot.
  static const std::regex path(R"re(<stroke_path[^>]*>([\s\S]*?)</stroke_path>)re");
  static const std::regex point(R"re(<(?:moveto|lineto) x="([-0-9.]+)" y="([-0-9.]+)"/>)re");
  for (auto p = std::sregex_iterator(trace.begin(), trace.end(), path); p != std::sregex_iterator();
       ++p) {
    const std::string body = (*p)[1].str();
    if (body.find("<closepath/>") == std::string::npos) continue;
    double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
    for (auto q = std::sregex_iterator(body.begin(), body.end(), point);
         q != std::sregex_iterator(); ++q) {
      const double x = std::stod((*q)[1].str()) / kPointsPerMm,
                   y = height - std::stod((*q)[2].str()) / kPointsPerMm;
      x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
    out.push_back({true, false, x0, y0, x1 - x0, y1 - y0});
  }
  // Images: the unit square's transform, in points from the page's top.
  static const std::regex image(
      R"re(<fill_image [^>]*transform="([-0-9.]+) 0 0 ([-0-9.]+) ([-0-9.]+) ([-0-9.]+)")re");
  for (auto m = std::sregex_iterator(trace.begin(), trace.end(), image);
       m != std::sregex_iterator(); ++m)
    out.push_back({false, true, std::stod((*m)[3].str()) / kPointsPerMm,
                   std::stod((*m)[4].str()) / kPointsPerMm, std::stod((*m)[1].str()) / kPointsPerMm,
                   std::stod((*m)[2].str()) / kPointsPerMm});
  return out;
}

struct QuotePictures : test::GlTest {
  AppStateRef app;
  Quote quote;

  void SetUp() override {
    GlTest::SetUp();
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
    quote.job = buildQuoteJob(*app);
  }
  void TearDown() override {
    dropAppState(app);
    GlTest::TearDown();
  }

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
  EXPECT_EQ(pictureImageObjects(*c.doc), 1u);

  ASSERT_TRUE(makeAllPictures(*app));
  c = pages(210, 297);
  EXPECT_EQ(test::pageItems(*c.doc, 0, pikImage).size(), 2u);
  EXPECT_EQ(test::pageItems(*c.doc, 1, pikImage).size(), 2u);
  EXPECT_EQ(pictureImageObjects(*c.doc), 3u) << "the logo and a picture of each side";
  EXPECT_FALSE(test::textOnPage(*c.doc, 0, "The 3D picture is being made..."));

  // On A4 landscape the drawing and the picture stand side by side, 131.5 by 128 mm each.
  c = pages(297, 210);
  ASSERT_EQ(c.doc->pages.size(), 2u);
  std::int64_t boxes = 0;
  for (const PageItem& r : test::pageItems(*c.doc, 0, pikRect))
    if (!r.fill && std::abs(r.w - 131.5) < 1e-9 && std::abs(r.h - 128) < 1e-9 &&
        std::abs(r.x - (14 + 131.5 + 6)) < 1e-9)
      ++boxes;
  EXPECT_EQ(boxes, 1) << "the picture's frame, right of the drawing";
  const std::vector<PageItem> images = test::pageItems(*c.doc, 0, pikImage);
  ASSERT_EQ(images.size(), 2u);
  EXPECT_GE(images[1].x, 14 + 131.5 + 6);

  // The outlines as mutool paints them: the drawing's box and the picture's frame, 131.5 by
  // 128 mm each, side by side at one height, and the picture inside its frame.
  const std::vector<TracedBox> outlines = tracedPage(*c.doc, 1);
  std::vector<TracedBox> boxes131;
  for (const TracedBox& b : outlines)
    if (b.stroke && std::abs(b.w - 131.5) < 0.01 && std::abs(b.h - 128) < 0.01)
      boxes131.push_back(b);
  ASSERT_EQ(boxes131.size(), 2u) << "drawing box and picture frame";
  EXPECT_NEAR(boxes131[0].x, 14, 0.01);
  EXPECT_NEAR(boxes131[1].x, 14 + 131.5 + 6, 0.01);
  EXPECT_NEAR(boxes131[0].y, boxes131[1].y, 0.01);
  const TracedBox& frame = boxes131[1];
  std::int64_t inside = 0;
  for (const TracedBox& b : outlines)
    inside += b.image && b.w > 50 && b.x >= frame.x - 0.01 &&
              b.x + b.w <= frame.x + frame.w + 0.01 && b.y >= frame.y - 0.01 &&
              b.y + b.h <= frame.y + frame.h + 0.01;
  EXPECT_EQ(inside, 1) << "the 3D picture within its frame";
}

TEST_F(QuotePictures, RendersOnlyLeaveOutSidesWithNothingToCut) {
  Document& doc = *app->doc;
  doc.job.doubleSided = false;
  doc.toolpaths.pop_back();
  addSheet(doc, "Empty");
  quote.job = buildQuoteJob(*app);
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
  // Frames a millisecond apart: the worker crops a picture between them.
  for (int frame = 0; frame < 60000 && pendingPictures(*app) > 0; ++frame) {
    EXPECT_FALSE(quotePagesReady(*app));
    quotePagesFrame(*app);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(quotePagesReady(*app));
  EXPECT_EQ(pictureImageObjects(*app->quotes.quotePages), 3u)
      << "the logo and a picture of each side";
}

}  // namespace
}  // namespace torlen
