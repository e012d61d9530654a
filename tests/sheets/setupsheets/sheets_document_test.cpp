// Oracle: poppler's pdfinfo and pdftotext on the sheets written as a PDF.
#include "sheets/setupsheets/sheets_document.h"

#include <gtest/gtest.h>

#include "fonts/atlas/glyph_atlas.h"
#include "sheets/sheet_pages.h"
#include "ui/widgets/windows.h"

namespace torlen {
namespace {

// The page faces as the program loads them, from the test faces.
AppStateRef documentApp() {
  AppStateRef app = test::sheetApp();
  // The position in this list is the index in pageFonts, so the order here decides which face is
  // used for which style. There must be at least as many names as pageFonts has places.
  const char* faces[] = {"DejaVuSans", "DejaVuSans-Bold", "DejaVuSans-Oblique",
                         "DejaVuSans-Bold-Oblique", "DejaVuSansMono"};
  for (std::size_t i = 0; i < app->pageFonts.size(); ++i)
    app->pageFonts[i] = loadGlyphAtlas(test::kPageFaceFiles.at(faces[i]), AtlasTextureMaker());
  app->doc->job.name = "Sign";
  return app;
}

// The title is recognised by its text size of 18, first match on the page. A page without one
// gives an empty text, which fails the comparison in the tests.
std::string pageTitle(const PageDoc& doc, std::size_t page) {
  for (const PageItem& item : doc.pages[page].items)
    if (item.kind == pikText && item.size == 18) return item.text;
  return "";
}

TEST(SheetsDocument, PagesForEverySheetAndSideWithFooters) {
  AppStateRef app = documentApp();
  Document& doc = *app->doc;
  doc.sheetNames = {"Oak", "Pine"};
  doc.job.doubleSided = true;
  const auto on = [](std::int64_t sheet, std::int64_t side) {
    ToolpathPtr tp = test::sheetToolpath("Cut", test::squareCut(10, 10, 20));
    tp->sheet = sheet;
    tp->side = side;
    return tp;
  };
  // Three of the four sheet and side pairs have a toolpath. Pine's bottom has none and gets no
  // pages: 3 pairs of 2 pages make 6.
  doc.toolpaths = {on(0, 0), on(0, 1), on(1, 0)};
  const PageDocPtr sheets = buildSetupSheets(*app);
  // An ASSERT, because the loop below indexes all six pages.
  ASSERT_EQ(sheets->pages.size(), 6u);
  for (std::size_t p = 0; p < 6; ++p)
    EXPECT_EQ(pageTitle(*sheets, p), p % 2 == 0 ? "Setup Sheet" : "Tool Sheet") << p;
  // Pages 0 and 1 are Oak top, 2 and 3 Oak bottom, and 4 starts Pine top. Index 3 is therefore the
  // tool sheet of Oak's bottom.
  EXPECT_TRUE(test::textOnPage(*sheets, 3, "Sign  \u00b7  Oak, bottom"));
  EXPECT_TRUE(test::textOnPage(*sheets, 4, "Sign  \u00b7  Pine, top"));

  test::TempDir dir;
  const std::string pdf = test::writePdf(dir, *sheets, "sheets.pdf");
  // pdftotext counts pages from 1. Giving the same first and last page keeps a footer on another
  // page from satisfying the check.
  for (int k = 1; k <= 6; ++k) {
    const std::string text =
        test::runOrFail("pdftotext -layout -f " + std::to_string(k) + " -l " + std::to_string(k) +
                        " " + test::shellQuote(pdf) + " -");
    EXPECT_NE(text.find("Page " + std::to_string(k) + " of 6"), std::string::npos) << k;
    EXPECT_NE(text.find("Torlen 1.1.2"), std::string::npos) << k;
  }
  const std::string info = test::runOrFail("pdfinfo " + test::shellQuote(pdf));
  EXPECT_NE(info.find("Sign - setup sheet"), std::string::npos) << info;
  EXPECT_NE(info.find("CNC setup and tool sheets"), std::string::npos) << info;
  // A4 in points: 210 mm / 25.4 * 72 = 595.276 and 297 mm / 25.4 * 72 = 841.89.
  EXPECT_NE(info.find("595.276 x 841.89 pts"), std::string::npos) << info;
}

TEST(SheetsDocument, EveryChoiceOffLeavesOnePage) {
  AppStateRef app = documentApp();
  // Even with both kinds of page switched off, one page with the setup title is expected, not an
  // empty document.
  app->sheetOptions.setupSheet = app->sheetOptions.toolSheet = false;
  app->settings.sheetPaper = 1;
  app->settings.sheetFooter = "Shop copy";
  const PageDocPtr sheets = buildSetupSheets(*app);
  ASSERT_EQ(sheets->pages.size(), 1u);
  EXPECT_EQ(pageTitle(*sheets, 0), "Setup Sheet");
  // US Letter width, 8.5 inches * 25.4 = 215.9 mm.
  EXPECT_EQ(sheets->pages[0].width, 215.9);
  const std::string text = test::pdfLayoutText(*sheets);
  EXPECT_NE(text.find("Page 1 of 1"), std::string::npos);
  EXPECT_NE(text.find("Shop copy"), std::string::npos);
}

TEST(SheetsDocument, SaveReportsThePagesOrWhyNot) {
  AppStateRef app = documentApp();
  test::TempDir dir;
  // The cursor serves only as a source of an empty page document; its 12 blank pages make the page
  // count in the message easy to tell from a default.
  PageCursor c = test::sheetCursor();
  for (int i = 0; i < 12; ++i) addPage(*c.doc, 210, 297);
  app->setupSheets.pages = c.doc;
  saveSheetsPdf(*app, (dir / "job sheets.pdf").string());
  EXPECT_EQ(app->statusMessage, "Saved job sheets.pdf (12 page(s))");
  const std::string info =
      test::runOrFail("pdfinfo " + test::shellQuote((dir / "job sheets.pdf").string()));
  EXPECT_TRUE(std::regex_search(info, std::regex("Pages: +12\n"))) << info;

  // The folder does not exist, so the file cannot be opened. The failure must be reported, the
  // pages in the state kept, and no temporary file left beside the first PDF.
  saveSheetsPdf(*app, (dir / "missing" / "job sheets.pdf").string());
  EXPECT_EQ(app->statusMessage.find("PDF failed: cannot open: "), 0u) << app->statusMessage;
  EXPECT_EQ(app->setupSheets.pages, c.doc);
  EXPECT_TRUE(test::temporaryFiles(dir.path()).empty());
}

TEST(SheetsDocument, RefreshKeepsTheLastSheetsWhenABuildFails) {
  AppStateRef app = documentApp();
  ASSERT_TRUE(app->setupSheets.window);
  refreshSetupSheets(*app);
  const PageDocPtr built = app->setupSheets.pages;
  ASSERT_TRUE(built);
  // One sheet with one side in use: a setup page and a tool page.
  EXPECT_EQ(built->pages.size(), 2u);
  EXPECT_TRUE(app->setupSheets.window->open);

  // Without page faces nothing can be laid out.
  app->setupSheets.window->open = false;
  // The window was closed just before, so a failed refresh that opened it would be noticed; the
  // successful one above does open it.
  app->pageFonts = {};
  refreshSetupSheets(*app);
  EXPECT_EQ(app->statusMessage, "Setup sheets failed: page document: no regular face");
  // The same pointer as before: the old document itself stays, not a rebuilt one.
  EXPECT_EQ(app->setupSheets.pages, built);
  EXPECT_FALSE(app->setupSheets.window->open);
}

}  // namespace
}  // namespace torlen
