// Oracle: poppler's pdftotext -bbox for where words land and pdfimages -list for the image
// objects, on documents written by the PDF writer.
#include "paperwork/pagekit/pagekit.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "imaging/png/png.h"
#include "paperwork/sheet_pages.h"

namespace torlen {
namespace {

using test::pdfWord;
using test::pdfWords;
using test::TempDir;

// Positions read back from the written PDF through pdftotext are compared within this tolerance,
// in the millimetres of the page sizes. Values taken straight from page items are compared to 1e-9
// or exactly.
constexpr double kNear = 0.05;

// Fills all four channels with 200, then sets every fourth byte from index 3, the alpha, to 255,
// which gives an opaque RGBA picture. With transparent set, one pixel gets alpha 0, enough to make
// the image need a soft mask. The file name holds only the width, so two logos of equal width in
// one directory would overwrite each other.
std::string writeLogo(const TempDir& dir, std::int64_t w, std::int64_t h, bool transparent) {
  Image image{w, h, 4, Bytes(static_cast<std::size_t>(w * h * 4), 200)};
  for (std::size_t i = 3; i < image.pixels.size(); i += 4) image.pixels[i] = 255;
  if (transparent) image.pixels[3] = 0;
  const std::string path = (dir / ("logo" + std::to_string(w) + ".png")).string();
  test::writeFile(path, encodePng(image, true));
  return path;
}

TEST(SheetHeader, LogoSizeSetsWhereTheCompanyTextStarts) {
  struct Case {
    std::int64_t w, h;
    double drawnW, drawnH, textX;
  };
  // The logo keeps its proportions inside 34 by 16. A 200 x 100 picture reaches the height first:
  // 16 high and 32 wide. A 400 x 100 one would be 64 wide at that height, so the width stops at 34
  // and the height becomes 34 / 4 = 8.5. The text starts 5 after the logo from the margin at 14:
  // 14 + 32 + 5 = 51 and 14 + 34 + 5 = 53.
  for (const Case& k : {Case{200, 100, 32, 16, 51}, Case{400, 100, 34, 8.5, 53}}) {
    TempDir dir;
    AppStateRef app = test::sheetApp();
    app->settings.companyLogo = writeLogo(dir, k.w, k.h, false);
    app->settings.companyName = "Acme";
    PageCursor c = test::sheetCursor();
    newSheetPage(*app, c);
    const auto images = test::pageItems(*c.doc, 0, pikImage);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_NEAR(images[0].w, k.drawnW, 1e-9);
    EXPECT_NEAR(images[0].h, k.drawnH, 1e-9);
    EXPECT_NEAR(pdfWord(pdfWords(*c.doc), "Acme").x0, k.textX, kNear) << k.w;
  }
}

TEST(SheetHeader, TitleEndsAtTheMarginAndTheRuleLiesAt36) {
  AppStateRef app = test::sheetApp();
  app->doc->job.name = "Sign";
  PageCursor c = test::sheetCursor();
  c.title = "Setup Sheet";
  newSheetPage(*app, c);
  EXPECT_EQ(c.y, kSheetBodyTop);
  EXPECT_EQ(c.pageNumber, 1);
  const auto words = pdfWords(*c.doc);
  // "Sheet" is the last word of the title, so its right edge is where the right-aligned title
  // ends: page width 210 less the margin of 14.
  EXPECT_NEAR(pdfWord(words, "Sheet").x1, 210 - 14, kNear);
  const auto lines = test::pageItems(*c.doc, 0, pikLine);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_DOUBLE_EQ(lines[0].y, 36);
  EXPECT_DOUBLE_EQ(lines[0].x, 14);
  EXPECT_DOUBLE_EQ(lines[0].x + lines[0].w, 196);
  EXPECT_TRUE(test::textOnPage(*c.doc, 0, "Sign"));  // unsaved: the job's name
}

TEST(SheetHeader, ThirdLineAndCompanyLines) {
  struct Case {
    std::string filePath, label, address, phone;
    std::vector<std::string> expected;
    std::vector<std::string> absent;
  };
  // The path shows as its file name only, joined to the sheet label by a middle dot. The address
  // is split at semicolons, each piece is trimmed and blank pieces are dropped. Without a label
  // the separator must go too, which is what the second case's absent text checks.
  const std::vector<Case> cases = {
      {"/jobs/sign.trl",
       "Sheet 2, top",
       " 12 Main St ;   ; Springfield ",
       "",
       {"sign.trl  \u00b7  Sheet 2, top", "12 Main St", "Springfield"},
       {""}},
      {"/jobs/sign.trl", "", "", "555 1234", {"sign.trl", "555 1234"}, {"sign.trl  \u00b7  "}},
  };
  for (const Case& k : cases) {
    AppStateRef app = test::sheetApp();
    app->doc->filePath = k.filePath;
    app->settings.companyAddress = k.address;
    app->settings.companyPhone = k.phone;
    PageCursor c = test::sheetCursor();
    c.sheetLabel = k.label;
    newSheetPage(*app, c);
    for (const std::string& text : k.expected)
      EXPECT_TRUE(test::textOnPage(*c.doc, 0, text)) << text;
    for (const std::string& text : k.absent)
      EXPECT_FALSE(test::textOnPage(*c.doc, 0, text)) << text;
  }
}

// The image objects pdfimages lists: (type, object number) pairs.
std::set<std::pair<std::string, std::string>> imageObjects(const PageDoc& doc) {
  TempDir dir;
  const std::string pdf = test::writePdf(dir, doc, "images.pdf");
  std::istringstream in(test::runOrFail("pdfimages -list " + test::shellQuote(pdf)));
  std::set<std::pair<std::string, std::string>> out;
  std::string line;
  // pdfimages -list opens with a row of column names and a dashed rule; both are skipped before
  // the data rows.
  for (int skip = 0; skip < 2 && std::getline(in, line); ++skip) {}
  while (std::getline(in, line)) {
    std::istringstream f(line);
    std::vector<std::string> col;
    for (std::string w; f >> w;) col.push_back(w);
    // Column 2 is the type and column 10 the object number. An image is listed again for every
    // page that uses it, so the set folds those rows into one entry for each distinct object.
    if (col.size() > 10) out.insert({col[2], col[10]});
  }
  return out;
}

TEST(SheetHeader, OneLogoImageForEveryPage) {
  // A PDF stores transparency as a separate soft mask image. The opaque logo is therefore one
  // object and the transparent one two, and neither count may grow over the twelve pages.
  for (const bool transparent : {false, true}) {
    TempDir dir;
    AppStateRef app = test::sheetApp();
    app->settings.companyLogo = writeLogo(dir, 40, 20, transparent);
    PageCursor c = test::sheetCursor();
    for (int i = 0; i < 12; ++i) newSheetPage(*app, c);
    const auto objects = imageObjects(*c.doc);
    std::set<std::string> types;
    for (const auto& [type, object] : objects) types.insert(type);
    EXPECT_EQ(objects.size(), transparent ? 2u : 1u);
    EXPECT_EQ(types.count("smask"), transparent ? 1u : 0u);
  }
}

TEST(SheetHeader, LogoFallbacks) {
  TempDir dir;
  AppStateRef app = test::sheetApp();
  // A configured logo that does not exist gives way to the icon in the assets directory, 128
  // pixels wide.
  app->settings.companyLogo = (dir / "missing.png").string();
  EXPECT_EQ(sheetLogoPath(*app), app->assetsDir + "/icon_128.png");
  const PageImage builtIn = sheetLogoImage(*app);
  ASSERT_TRUE(builtIn);
  EXPECT_EQ(builtIn->width, 128);
  EXPECT_EQ(sheetLogoImage(*app), builtIn);  // kept, not read again

  const std::string broken = (dir / "broken.png").string();
  // A file that exists but does not decode is handled differently from a missing one: there is no
  // fallback to the icon, and the header is drawn without any image.
  test::writeFile(broken, Bytes{'n', 'o', 't'});
  app->settings.companyLogo = broken;
  EXPECT_FALSE(sheetLogoImage(*app));
  PageCursor c = test::sheetCursor();
  newSheetPage(*app, c);
  EXPECT_TRUE(test::pageItems(*c.doc, 0, pikImage).empty());
  // The path stays the same and only the contents change, so a failed read must not be remembered
  // for good. The picture is 2 x 2 with 3 channels, hence 12 bytes.
  test::writeFile(broken, encodePng(Image{2, 2, 3, Bytes(12, 9)}, true));
  EXPECT_TRUE(sheetLogoImage(*app));  // tried again once the file reads
}

TEST(SheetPageFlow, NewPagesOnlyWhenABlockDoesNotFit) {
  AppStateRef app = test::sheetApp();
  PageCursor c = test::sheetCursor();
  newSheetPage(*app, c);
  // The body ends 24 above the bottom edge of the 297 high page, at y = 273.
  const double limit = 297 - 24;
  // A block taller than the whole body starts where the body does, without an empty page.
  ensureSheetSpace(*app, c, 400);
  EXPECT_EQ(c.page, 0);
  c.y = 100;
  // From y = 100 a block of 173 ends at 273 and must stay on the page, so the limit itself counts
  // as fitting. The next call asks for 0.01 more from the same y and has to start page 1.
  ensureSheetSpace(*app, c, limit - 100);  // ends exactly at the limit
  EXPECT_EQ(c.page, 0);
  ensureSheetSpace(*app, c, limit - 100 + 0.01);
  EXPECT_EQ(c.page, 1);
  EXPECT_EQ(c.pageNumber, 2);
  EXPECT_EQ(c.y, kSheetBodyTop);

  // This leaves 11 below the cursor. The heading moves y by only 10.5 and would fit, yet a new
  // page is expected: a section reserves more than its own height, so its title does not end up
  // alone at the foot of a page.
  c.y = limit - 11;
  drawSheetSection(*app, c, "Toolpaths");
  EXPECT_EQ(c.page, 2);
  EXPECT_DOUBLE_EQ(c.y, kSheetBodyTop + 10.5);
  EXPECT_TRUE(test::textOnPage(*c.doc, 2, "Toolpaths"));
}

TEST(SheetCellText, WrapsWordsAndSplitsLongOnes) {
  PageCursor c = test::sheetCursor();
  const PageDoc& doc = *c.doc;
  EXPECT_EQ(wrapCellText(doc, "", 20, 8, 0), std::vector<std::string>{""});
  EXPECT_EQ(wrapCellText(doc, "Pocket the lid", 200, 8, 0),
            std::vector<std::string>{"Pocket the lid"});
  const std::string word = "Überlängenbearbeitungswerkzeug";
  // One word wider than the cell has to be cut inside the word. Each piece must measure no more
  // than 12, and at least three pieces are expected.
  const auto lines = wrapCellText(doc, word, 12, 8, 0);
  ASSERT_GT(lines.size(), 2u);
  std::string joined;
  for (const std::string& line : lines) {
    EXPECT_LE(measurePageText(doc, line, 8, 0), 12);
    joined += line;
  }
  // Joining the pieces without a separator must give back the word, so splitting adds no hyphen
  // and loses no characters.
  EXPECT_EQ(joined, word);
  // A cell narrower than one character still takes one per line.
  EXPECT_EQ(wrapCellText(doc, "ab", 0.1, 8, 0), (std::vector<std::string>{"a", "b"}));
}

TEST(SheetKeyValueTable, ColumnsFillTopToBottom) {
  AppStateRef app = test::sheetApp();
  PageCursor c = test::sheetCursor();
  newSheetPage(*app, c);
  const std::vector<SheetPair> pairs = {
      {"Alpha", "A1"}, {"Beta", "B1"}, {"Gamma", "C1"}, {"Delta", "D1"}, {"Omega", "E1"}};
  const double top = c.y;
  drawKeyValueTable(*app, c, pairs, 2);
  // Five pairs in two columns need three rows, the larger column deciding the height: 3 * 5.2 plus
  // a gap of 2 moves y by 17.6.
  EXPECT_NEAR(c.y, top + 3 * 5.2 + 2, 1e-9);
  const auto words = pdfWords(*c.doc);
  const double colWidth = (210 - 28) / 2.0;
  // Column and row expected for each pair. The first column is filled downwards before the second
  // starts, so Delta, the fourth pair, stands beside Alpha and not under Gamma.
  const std::vector<std::pair<int, int>> place = {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}};
  for (std::size_t j = 0; j < pairs.size(); ++j) {
    const test::PdfWord label = pdfWord(words, pairs[j].first),
                        value = pdfWord(words, pairs[j].second);
    EXPECT_NEAR(label.x0, 14 + place[j].first * colWidth, kNear) << j;
    // The value starts a fixed 34 to the right of its label's start, however long the label is.
    EXPECT_NEAR(value.x0, 14 + place[j].first * colWidth + 34, kNear) << j;
    // Only a pair below the top row has its predecessor directly above it; for Delta the previous
    // pair is at the foot of the other column.
    if (place[j].second > 0) {
      EXPECT_NEAR(label.y1 - pdfWord(words, pairs[j - 1].first).y1, 5.2, kNear) << j;
    }
  }
  EXPECT_NEAR(pdfWord(words, "Delta").y1, pdfWord(words, "Alpha").y1, kNear);
}

TEST(SheetSides, LabelsAndSidesToPrint) {
  AppStateRef app = test::sheetApp();
  Document& doc = *app->doc;
  EXPECT_EQ(sheetSideLabel(*app, {0, 0}), "");
  doc.job.doubleSided = true;
  EXPECT_EQ(sheetSideLabel(*app, {0, 0}), "Top");
  EXPECT_EQ(sheetSideLabel(*app, {0, 1}), "Bottom");
  // Once the sheets have names, the label leads with the name and adds the side in lower case, but
  // only while the job is double-sided.
  doc.sheetNames = {"Oak", "Pine"};
  EXPECT_EQ(sheetSideLabel(*app, {1, 1}), "Pine, bottom");
  doc.job.doubleSided = false;
  EXPECT_EQ(sheetSideLabel(*app, {1, 0}), "Pine");

  // Sheet 0 has only bottom toolpaths, sheet 1 none.
  ToolpathPtr bottom = test::sheetToolpath("Under", test::squareCut(0, 0, 10));
  // Side 1 is the bottom and 0 the top, as in the second member of SheetSide.
  bottom->side = 1;
  ToolpathPtr empty = test::sheetToolpath("Nothing", {});
  doc.toolpaths = {bottom, empty};
  // A single-sided job prints each sheet once as side 0 and ignores the toolpath's own side. Sheet
  // 1 is listed although it has no toolpaths.
  EXPECT_EQ(sheetSidesToPrint(*app), (std::vector<SheetSide>{{0, 0}, {1, 0}}));
  EXPECT_EQ(sheetSideToolpaths(*app, {0, 0}).size(), 1u);  // single-sided: every side
  doc.job.doubleSided = true;
  // Double-sided, sheet 0 prints only the bottom, where its toolpath is. Sheet 1 has nothing on
  // either side and falls back to its top, so it still gets a page.
  EXPECT_EQ(sheetSidesToPrint(*app), (std::vector<SheetSide>{{0, 1}, {1, 0}}));
  EXPECT_TRUE(sheetSideToolpaths(*app, {0, 0}).empty());
  app->sheetOptions.allSheets = false;
  doc.activeSheet = 1;
  doc.activeSide = 1;
  // With allSheets off the active sheet and side are printed as they stand, even though this side
  // has no toolpaths.
  EXPECT_EQ(sheetSidesToPrint(*app), (std::vector<SheetSide>{{1, 1}}));
}

TEST(SheetIcons, PageCanvasDrawsSquareCornersAndPolygonCircles) {
  PageCursor c = test::sheetCursor();
  c.page = addPage(*c.doc, 210, 297);
  // The canvas origin is (10, 20) and its scale 0.5, so a canvas point (x, y) lands on the page at
  // (10 + 0.5x, 20 + 0.5y).
  PageCanvas canvas{c.doc, 0, 10, 20, 0.5};
  const Color red{1, 0, 0, 0.5f};
  pageCanvasStrokeRect(canvas, 2, 2, 4, 6, 3, 1, red);
  pageCanvasFillCircle(canvas, 8, 8, 2, red);
  const auto paths = test::pageItems(*c.doc, 0, pikPath);
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_EQ(paths[0].points.size(), 4u);
  EXPECT_TRUE(paths[0].closed);
  EXPECT_FALSE(paths[0].fill);
  // Point 2 is the corner opposite the start: (2 + 4, 2 + 6) = (6, 8) on the canvas, which is (13,
  // 24) on the page. The line width of 1 is scaled in the same way, to 0.5.
  EXPECT_DOUBLE_EQ(paths[0].points[2].x, 10 + 0.5 * 6);
  EXPECT_DOUBLE_EQ(paths[0].points[2].y, 20 + 0.5 * 8);
  EXPECT_DOUBLE_EQ(paths[0].lineWidth, 0.5);
  EXPECT_EQ(paths[1].points.size(), 24u);
  EXPECT_TRUE(paths[1].fill);
  EXPECT_DOUBLE_EQ(paths[1].color.r, 1);

  c.page = addPage(*c.doc, 210, 297);
  drawSheetIcon(c, icProfile, 50, 60, 4, {0, 0, 1});
  std::size_t drawn = 0;
  for (const PageItem& item : c.doc->pages[1].items) {
    // The icon is 4 wide and high from (50, 60); its points may pass that square by at most 0.5.
    for (Vec2 p : item.points) {
      EXPECT_GE(p.x, 50 - 0.5);
      EXPECT_LE(p.x, 54 + 0.5);
      EXPECT_GE(p.y, 60 - 0.5);
      EXPECT_LE(p.y, 64 + 0.5);
    }
    // Counted because the bounds checks alone would also pass on a page where nothing was drawn.
    ++drawn;
  }
  EXPECT_GT(drawn, 0u);
}

TEST(SheetPaper, SizesBySettings) {
  Settings s;
  EXPECT_EQ(sheetPageSize(s).width, 210);
  s.sheetPaper = 1;
  s.sheetLandscape = true;
  // portraitPaperSize ignores the landscape setting, while sheetPageSize swaps the sides for it.
  // The sizes are US Letter: 8.5 x 25.4 = 215.9 and 11 x 25.4 = 279.4.
  EXPECT_EQ(portraitPaperSize(s).width, 215.9);
  EXPECT_EQ(sheetPageSize(s).width, 279.4);
  EXPECT_EQ(sheetPageSize(s).height, 215.9);
}

}  // namespace
}  // namespace torlen
