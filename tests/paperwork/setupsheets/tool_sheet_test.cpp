// Oracle: poppler's pdftotext -bbox for where the tool block's texts stand, on documents written
// by the PDF writer; the rest on the page items.
#include <gtest/gtest.h>

#include "paperwork/setupsheets/setupsheets.h"
#include "paperwork/setupsheets/setupsheets_steps.h"
#include "paperwork/sheet_pages.h"

namespace torlen {
namespace {

// Checks how toolpaths are grouped by tool, which property rows each kind of tool gets, and where
// drawToolSheet puts them on the page. The drawing tests open a page on a PageCursor, draw onto
// its document, then read back either the stored page items or the word boxes poppler finds in the
// written PDF. Page items give exact values, while poppler shows where the text really lands,
// within 0.05 mm. propertyLabels drops the values, so that a test can compare the rows and their
// order alone.
std::vector<std::string> propertyLabels(const AppState& app, const Tool& tool) {
  std::vector<std::string> out;
  for (const SheetPair& p : toolProperties(app, tool)) out.push_back(p.first);
  return out;
}

TEST(ToolSheet, ToolpathsShareABlockOnlyWithTheSameTool) {
  // Each sheetToolpath call makes its own Tool, so A and C can only share a group if tools are
  // compared by content, not by pointer.
  ToolpathPtr a = test::sheetToolpath("A", test::squareCut(0, 0, 5), 1);
  ToolpathPtr b = test::sheetToolpath("B", test::squareCut(0, 0, 5), 2);
  ToolpathPtr c = test::sheetToolpath("C", test::squareCut(0, 0, 5), 1);
  ToolpathPtr d = test::sheetToolpath("D", test::squareCut(0, 0, 5), 1);
  // D keeps tool number 1 and differs from A and C in the name alone, which must be enough to
  // split it off.
  d->tool->name = "Another";
  const std::vector<ToolpathPtr> toolpaths = {a, b, c, d};
  const auto groups = toolGroups(toolpaths);
  // Groups stand in the order their tool first appears: A with C, then B, then D.
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0].toolpaths, (std::vector<ToolpathPtr>{a, c}));
  EXPECT_EQ(groups[1].toolpaths, std::vector<ToolpathPtr>{b});
  EXPECT_EQ(groups[2].tool.name, "Another");
}

TEST(ToolSheet, PropertiesByKind) {
  AppStateRef app = test::sheetApp();
  ToolPtr laser = newTool("Diode", tkLaser, 0.2);
  EXPECT_EQ(propertyLabels(*app, *laser),
            (std::vector<std::string>{"Type", "Beam width", "Power", "Feed", "Stepover"}));
  ToolPtr thread = newTool("Thread", tkThreadMill, 6);
  const auto threadProps = toolProperties(*app, *thread);
  // No pitch is set on this tool, and the row says so in words instead of showing a number.
  EXPECT_EQ(threadProps[2], (SheetPair{"Pitch", "any (single point)"}));
  EXPECT_EQ(threadProps[3].first, "Rows of teeth");
  ToolPtr vbit = newTool("V", tkVBit, 12);
  vbit->neckLength = 4;
  EXPECT_EQ(propertyLabels(*app, *vbit),
            (std::vector<std::string>{"Type", "Diameter", "Included angle", "Tip diameter",
                                      "Flute length", "Shank", "Neck length", "Spindle",
                                      "Pass depth", "Feed", "Plunge", "Stepover"}));
  EXPECT_EQ(toolProperties(*app, *vbit)[2].second, "90\u00b0");
  // The stepover is shown with its share of the diameter: 4.8 mm of 12 mm is 40%.
  EXPECT_EQ(toolProperties(*app, *vbit).back().second, "4.8 mm (40%)");
  // A diameter of 0 leaves nothing to take a percentage of, so the row must show the distance
  // alone.
  ToolPtr bare = newTool("Bare", tkEndMill, 0);
  bare->stepover = 1;
  EXPECT_EQ(toolProperties(*app, *bare).back().second, "1 mm");
}

TEST(ToolSheet, BlockPlacesTitleAndPropertyColumns) {
  for (const bool landscape : {false, true}) {
    AppStateRef app = test::sheetApp();
    PageCursor c = landscape ? test::sheetCursor(297, 210) : test::sheetCursor();
    newSheetPage(*app, c);
    c.y = 60;
    ToolpathPtr tp = test::sheetToolpath("Profile", test::squareCut(0, 0, 5), 4);
    tp->tool->name = "Spiral";
    // The run of 400 letters has no blank to wrap at, so the notes must end in an ellipsis.
    tp->tool->notes = "Sharpened " + std::string(400, 'x');
    drawToolSheet(*app, c, std::vector<ToolpathPtr>{tp});
    const auto words = test::pdfWords(*c.doc);
    EXPECT_NEAR(test::pdfWord(words, "T4").x0, 72, 0.05);
    bool titleAtTop = false, notesCut = false;
    for (const PageItem& t : test::pageItems(*c.doc, 0, pikText)) {
      // With the cursor at 60 the title belongs at 57 + 7 = 64, and the values are exact enough
      // here to compare with ==.
      titleAtTop |= t.text == "T4   Spiral" && t.y == 57 + 7;
      notesCut |= t.text.starts_with("Sharpened") && t.text.ends_with("\u2026");
    }
    EXPECT_TRUE(titleAtTop);
    EXPECT_TRUE(notesCut);
    // Width right of x 72, less the 17 mm margin: 210 - 17 - 72 = 121 in portrait, 297 - 17 - 72 =
    // 208 in landscape.
    const double u = c.pageWidth - 17 - 72;
    EXPECT_EQ(u, landscape ? 208 : 121);
    // Portrait has two columns of 60.5 mm, so Diameter starts at 132.5. Landscape has three of
    // about 69.3 mm, which leaves room for Flutes on the first row.
    const double column = u / (landscape ? 3 : 2);
    // Properties go row by row: Type, Diameter (, Flutes) on the first row.
    EXPECT_NEAR(test::pdfWord(words, "Diameter").x0, 72 + column, 0.05);
    if (landscape) {
      EXPECT_NEAR(test::pdfWord(words, "Flutes").x0, 72 + 2 * column, 0.05);
    }
    // The panel holds the cutter drawing.
    bool outline = false;
    // The drawing is recognised by its fill colour and by a first point left of the text column at
    // 72.
    for (const PageItem& p : test::pageItems(*c.doc, 0, pikPath))
      outline |=
          p.fill && p.color.r == 0.9451 && p.points.front().x > 14 && p.points.front().x < 68;
    EXPECT_TRUE(outline);
  }
}

TEST(ToolSheet, ToolOfManyToolpathsStaysAboveTheFooter) {
  AppStateRef app = test::sheetApp();
  PageCursor c = test::sheetCursor();
  newSheetPage(*app, c);
  c.y = 200;
  std::vector<ToolpathPtr> toolpaths;
  ToolPtr shared = newTool("Shared", tkEndMill, 6);
  for (int i = 0; i < 300; ++i) {
    toolpaths.push_back(test::sheetToolpath("Hole " + std::to_string(i), test::squareCut(0, 0, 5)));
    // Replaces the tool sheetToolpath made, so that all 300 toolpaths fall into one block.
    toolpaths.back()->tool = shared;
  }
  drawToolSheet(*app, c, toolpaths);
  // The block did not fit below y 200: it starts the next page and ends above the bottom limit.
  ASSERT_EQ(c.doc->pages.size(), 2u);
  const double limit = 297 - 24;
  std::size_t shown = 0, more = 0;
  for (const PageItem& t : test::pageItems(*c.doc, 1, pikText)) {
    EXPECT_LE(t.y, limit) << t.text;
    if (t.text.starts_with("Hole ")) ++shown;
    // Skips the four characters of "and "; stoul then reads the number and stops at the first
    // character that is not a digit.
    if (t.text.starts_with("and ")) more = std::stoul(t.text.substr(4));
  }
  EXPECT_GT(shown, 10u);
  // Toolpaths that do not fit may be left out of the list only if the closing line counts them.
  EXPECT_EQ(shown + more, 300u);
  for (const PageItem& r : test::pageItems(*c.doc, 1, pikRect)) EXPECT_LE(r.y + r.h, limit);
  EXPECT_LE(c.y, limit + 5);
}

TEST(ToolSheet, NothingToListSaysSo) {
  AppStateRef app = test::sheetApp();
  PageCursor c = test::sheetCursor();
  newSheetPage(*app, c);
  drawToolSheet(*app, c, {});
  EXPECT_TRUE(test::textOnPage(*c.doc, 0, "No toolpaths yet."));
  // This toolpath has rapid moves only and never cuts, yet its name must still be listed.
  ToolpathPtr rapids = test::sheetToolpath("Rapids only", {{mkRapid, 1, 1, 5}, {mkRapid, 2, 2, 5}});
  drawToolSheet(*app, c, std::vector<ToolpathPtr>{rapids});
  EXPECT_TRUE(test::textOnPage(*c.doc, 0, "Rapids only"));
}

}  // namespace
}  // namespace torlen
