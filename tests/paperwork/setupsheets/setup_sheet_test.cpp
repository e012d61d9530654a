// Oracle: poppler's pdftotext (-layout for the texts, -bbox for where the table's columns stand)
// on documents written by the PDF writer.
#include <gtest/gtest.h>

#include "post/post.h"
#include "paperwork/setupsheets/setupsheets.h"
#include "paperwork/setupsheets/setupsheets_steps.h"
#include "paperwork/sheet_pages.h"

namespace torlen {
namespace {

// Keeps the first text of each pair in its order, so one comparison checks which rows are there,
// how often and in what order.
std::vector<std::string> labels(const std::vector<SheetPair>& pairs) {
  std::vector<std::string> out;
  for (const SheetPair& p : pairs) out.push_back(p.first);
  return out;
}

// Builds the expected label list from three parts: seven fixed rows, the rows the case adds and
// the four closing rows. A row in the wrong place fails just as a missing one does.
TEST(SetupSheet, JobRowsShownOnlyWhenTheyApply) {
  struct Case {
    bool doubleSided;
    std::size_t sheets;
    bool posts;
    std::vector<std::string> expected;  // beyond the rows every sheet has
  };
  const std::vector<Case> cases = {
      {false, 1, false, {}},
      {true, 1, false, {"Side"}},
      {false, 2, false, {"Sheet"}},
      {true, 2, true, {"Side", "Sheet", "Post processor"}},
  };
  for (const Case& k : cases) {
    AppStateRef app = test::sheetApp();
    app->doc->job.doubleSided = k.doubleSided;
    // Entries that resize adds are called "Oak"; any that are already there keep their names. The
    // material check below reads the last sheet, which has to be an added one.
    app->doc->sheetNames.resize(k.sheets, "Oak");
    if (k.posts) {
      auto post = std::make_shared<Post>();
      post->name = "Grbl (mm)";
      app->posts = {post};
      app->postIndex = 7;  // held to the list
    }
    std::vector<std::string> expected = {"Job",      "Project", "Material", "Size",
                                         "XY datum", "Z zero",  "Units"};
    expected.insert(expected.end(), k.expected.begin(), k.expected.end());
    for (const char* tail : {"Home", "Safe Z", "Toolpaths", "Est. time"}) expected.push_back(tail);
    // Asks for the last sheet, counted from zero, and for side 1, the bottom. The cases that are
    // not double sided ask for side 1 too, so the "Side" row has to depend on the job and not on
    // the side asked for.
    const auto pairs = setupJobPairs(*app, {static_cast<std::int64_t>(k.sheets) - 1, 1}, {});
    EXPECT_EQ(labels(pairs), expected);
    if (k.posts) {
      // The seven fixed rows take 0 to 6, "Side" 7 and "Sheet" 8, which puts the post processor at
      // 9. The list holds one post, so index 7 has to end up at that one.
      EXPECT_EQ(pairs[9].second, "Grbl (mm)");
    }
    if (k.sheets > 1) {
      // Row 2 is "Material". The job has none set, so a dash stands for it, and with more than one
      // sheet the sheet's name follows in brackets.
      EXPECT_EQ(pairs[2].second, "- (Oak)");
    }
  }
}

TEST(SetupSheet, SideWithoutToolpaths) {
  AppStateRef app = test::sheetApp();
  app->doc->job.material = "Birch ply";
  PageCursor c = test::sheetCursor();
  // An empty toolpath list must still give a full sheet: zero counts, a time of "0s" and the total
  // line, all on one page.
  drawSetupSheet(*app, c, {0, 0}, {});
  const std::string text = test::pdfLayoutText(*c.doc);
  for (const char* want : {"Setup Sheet", "0 using 0 tool(s)", "Est. time", "0s",
                           "Total estimated machining time: 0s", "Birch ply", "(unsaved)"})
    EXPECT_NE(text.find(want), std::string::npos) << want;
  // The search heeds case and covers the whole page, so no other text on this sheet may contain
  // "Side" either.
  EXPECT_EQ(text.find("Side"), std::string::npos);
  EXPECT_EQ(c.doc->pages.size(), 1u);
}

TEST(SetupSheet, WarningsFollowTheNameInOrder) {
  AppStateRef app = test::sheetApp();
  Document& doc = *app->doc;
  // The cut goes down to Z -20 and the warning below says 2 mm into the spoilboard, so the
  // spoilboard begins at Z -18 in this job.
  ToolpathPtr tp = test::sheetToolpath("Cut out", test::squareCut(10, 10, 50, -20));
  tp->enabled = false;
  tp->shankCheck.rubCount = 3;
  doc.toolpaths = {tp};
  // The last argument is the row's index from zero; the cell shows it from one, so 4 gives "5".
  const auto cells = toolpathRowCells(*app, *tp, 4);
  EXPECT_EQ(cells[0], "5");
  EXPECT_EQ(cells[1], "Cut out (off) - shank hits the material! - cuts 2 mm into the spoilboard");
  EXPECT_EQ(cells[3], "T1 Cutter 1");
  EXPECT_EQ(cells[4].find("-20 mm .. "), 0u) << cells[4];

  // The rub count stays at 3. The flag alone turns the wording from "hits" to "rubs", and the
  // warning keeps its place straight after "(off)". Comparing the position with 0 checks the start
  // of the cell and leaves the rest open.
  tp->shankCheck.narrowShank = true;
  EXPECT_EQ(toolpathRowCells(*app, *tp, 0)[1].find("Cut out (off) - shank rubs the material!"), 0u);
  // Off: counted, but left out of the time.
  const auto pairs = setupJobPairs(*app, {0, 0}, doc.toolpaths);
  // Without the Side, Sheet and Post processor rows the tail begins at 7, so "Toolpaths" is row 9
  // and "Est. time" row 10.
  EXPECT_EQ(pairs[9].second, "1 using 1 tool(s)");
  EXPECT_EQ(pairs[10].second, "0s");
}

TEST(SetupSheet, RateCellOfALaserAndOfASpindle) {
  AppStateRef app = test::sheetApp();
  ToolpathPtr laser = test::sheetToolpath("Burn", test::squareCut(0, 0, 5, 0), 3, tkLaser);
  laser->tool->feedRate = 1200;
  laser->tool->plungeRate = 1200;
  laser->tool->power = 80;
  ToolpathPtr mill = test::sheetToolpath("Mill", test::squareCut(0, 0, 5), 1);
  // A laser has its power in percent after a middle dot, where the mill below has its spindle
  // speed after a slash.
  EXPECT_EQ(toolpathRowCells(*app, *laser, 0)[5], "1200 / 1200 mm/min \u00b7 80%");
  EXPECT_EQ(toolpathRowCells(*app, *mill, 0)[5], "1500 / 500 mm/min / 18000");
  // Speeds are kept in mm/min and converted for display: 1500 / 60 / 25.4 is 0.98 and 500 / 60 /
  // 25.4 is 0.33. The spindle speed is not a feed and stays 18000.
  app->settings.speedUnits = fuInchPerSec;
  EXPECT_EQ(toolpathRowCells(*app, *mill, 0)[5], "0.98 / 0.33 inch/sec / 18000");
}

TEST(SetupSheet, TableColumnsStandWhereTheHeaderSays) {
  AppStateRef app = test::sheetApp();
  PageCursor c = test::sheetCursor();
  c.date = "today";
  newSheetPage(*app, c);
  std::vector<ToolpathPtr> toolpaths = {test::sheetToolpath("Alpha", test::squareCut(0, 0, 5)),
                                        test::sheetToolpath("Beta", test::squareCut(0, 0, 5))};
  toolpaths[0]->opKind = "Pocket";
  drawToolpathTable(*app, c, toolpaths);
  const auto words = test::pdfWords(*c.doc);
  // The A4 width less a margin of 14 mm on both sides, 182 mm. The middle columns begin at 22 plus
  // a share of it, so "Operation" stands at 22 + 0.21 * 182 = 60.22.
  const double b = 210 - 28;
  const std::vector<std::pair<std::string, double>> header = {{"#", 14},
                                                              {"Toolpath", 22},
                                                              {"Operation", 22 + 0.21 * b},
                                                              {"Tool", 22 + 0.33 * b},
                                                              {"Z", 22 + 0.52 * b},
                                                              {"Feed", 22 + 0.65 * b},
                                                              {"Time", 210 - 30}};
  // Text starts 1 mm inside its column, hence x + 1. The tolerance of 0.05 mm leaves room for
  // rounding in the PDF's coordinates but not for a shifted column.
  for (const auto& [word, x] : header) EXPECT_NEAR(test::pdfWord(words, word).x0, x + 1, 0.05);
  EXPECT_NEAR(test::pdfWord(words, "1").x0, 15, 0.05);
  // The name starts at 28, which is 5 mm further in than its heading at 23. The other cells
  // checked here line up with their headings.
  EXPECT_NEAR(test::pdfWord(words, "Alpha").x0, 28, 0.05);
  EXPECT_NEAR(test::pdfWord(words, "Pocket").x0, 22 + 0.21 * b + 1, 0.05);
  EXPECT_NEAR(test::pdfWord(words, "T1").x0, 22 + 0.33 * b + 1, 0.05);
  // The second row is striped.
  int stripes = 0;
  // Adds one for a filled rectangle of exactly the stripe's red value. Two rows give one stripe; a
  // count of two would mean that the first row has it too.
  for (const PageItem& r : test::pageItems(*c.doc, 0, pikRect))
    stripes += r.fill && r.color.r == 0.985;
  EXPECT_EQ(stripes, 1);
}

TEST(SetupSheet, LongRowsGrowAndFullPagesRepeatTheHeader) {
  AppStateRef app = test::sheetApp();
  PageCursor c = test::sheetCursor();
  newSheetPage(*app, c);
  std::vector<ToolpathPtr> toolpaths;
  for (int i = 0; i < 60; ++i)
    toolpaths.push_back(test::sheetToolpath("Pass " + std::to_string(i), test::squareCut(0, 0, 5)));
  // One row of several lines among 59 short ones, so the page breaks have to follow the rows' real
  // heights and not a fixed number of rows to a page.
  toolpaths[0]->name = "A rather long toolpath name that wraps over several lines";
  drawToolpathTable(*app, c, toolpaths);
  ASSERT_GE(c.doc->pages.size(), 2u);
  for (std::size_t p = 0; p < c.doc->pages.size(); ++p) {
    EXPECT_TRUE(test::textOnPage(*c.doc, static_cast<std::int64_t>(p), "Operation")) << p;
    // 297 - 24 = 273 mm is the lowest place a text may stand on a portrait page; the small
    // addition only absorbs rounding.
    for (const PageItem& t : test::pageItems(*c.doc, static_cast<std::int64_t>(p), pikText))
      EXPECT_LE(t.y, 297 - 24 + 1e-9) << t.text;
  }
  // A row taller than a whole page goes on the page it begins on: no page is left empty.
  PageCursor d = test::sheetCursor();
  newSheetPage(*app, d);
  // A name without spaces offers no place to wrap between words, so it makes one row that fits on
  // no page. Moving it to a fresh page would gain nothing.
  toolpaths = {test::sheetToolpath(std::string(6000, 'x'), test::squareCut(0, 0, 5))};
  drawToolpathTable(*app, d, toolpaths);
  EXPECT_EQ(d.doc->pages.size(), 1u);
}

TEST(SetupSheet, LandscapeTableStartsOnANewPageAndNotesFollowIt) {
  for (const bool landscape : {false, true}) {
    AppStateRef app = test::sheetApp();
    // Both notes have white space around them, here plain spaces and a line break, below a
    // no-break space. If it were not trimmed, the two first words would not share a left edge.
    app->doc->job.notes = "  Clamp at the corners.\n";
    app->sheetOptions.operatorNotes = "\u00a0Use the new bit. ";
    PageCursor c = landscape ? test::sheetCursor(297, 210) : test::sheetCursor();
    const std::vector<ToolpathPtr> toolpaths = {
        test::sheetToolpath("Alpha", test::squareCut(0, 0, 50))};
    app->doc->toolpaths = toolpaths;
    drawSetupSheet(*app, c, {0, 0}, toolpaths);
    const auto words = test::pdfWords(*c.doc);
    EXPECT_EQ(test::pdfWord(words, "Alpha").page, landscape ? 1 : 0);
    const test::PdfWord clamp = test::pdfWord(words, "Clamp"), use = test::pdfWord(words, "Use");
    // The operator's notes stand below the job's, on the same page and at the same left edge. The
    // edges may be compared exactly, as both texts start at one margin.
    EXPECT_EQ(clamp.x0 == use.x0 && clamp.page == use.page && use.y0 > clamp.y0, true);
    EXPECT_NEAR(clamp.x0, 14, 0.05);
  }
}

}  // namespace
}  // namespace torlen
