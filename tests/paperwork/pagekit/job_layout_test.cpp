// Oracle: mutool draw -F trace for the stock rectangle as a PDF reader paints it; the rest on the
// page items the drawing makes.
#include "paperwork/pagekit/job_layout.h"

#include <gtest/gtest.h>

#include <regex>

#include "paperwork/sheet_pages.h"

namespace torlen {
namespace {

// In millimetres on the 210 mm wide page: 14 + 182 leaves 14 on the right as well.
constexpr double kBoxX = 14, kBoxY = 50, kBoxW = 182, kBoxH = 90;

// A 600 by 300 mm job and one blank A4 page to draw on. Tests change the job before draw and then
// read back the items of page 0.
struct LayoutFixture {
  AppStateRef app = test::sheetApp();
  PageCursor cursor = test::sheetCursor();

  LayoutFixture() {
    app->doc->job.width = app->doc->baseWidth = 600;
    app->doc->job.height = app->doc->baseHeight = 300;
    cursor.page = addPage(*cursor.doc, 210, 297);
  }
  void draw(const std::vector<ToolpathPtr>& toolpaths, bool withToolpaths,
            std::string_view caption = "") {
    drawJobLayoutAt(*app, cursor, {0, 0}, toolpaths, kBoxX, kBoxY, kBoxW, kBoxH, withToolpaths,
                    caption);
  }
  std::vector<PageItem> items(PageItemKind kind) const {
    return test::pageItems(*cursor.doc, 0, kind);
  }
  // The stock's filled rectangle.
  PageItem stock() const {
    for (const PageItem& r : items(pikRect))
      if (r.fill) return r;
    // Records the failure and returns an empty item, so the caller goes on and its own checks fail
    // too instead of crashing.
    ADD_FAILURE() << "no stock";
    return {};
  }
};

TEST(JobLayout, StockIsScaledIntoTheBoxAndCentred) {
  LayoutFixture f;
  f.draw({}, true);
  // The drawing keeps 10 mm of the width and 17.5 mm of the height free. The ratios are 0.2417 for
  // the height and 0.2867 for the width, so the height decides and the stock is 145 mm wide, with
  // (182 - 145) / 2 = 18.5 mm on each side.
  const double scale = std::min(72.5 / 300, 172.0 / 600);
  EXPECT_NEAR(scale, 0.2417, 1e-4);
  const PageItem stock = f.stock();
  EXPECT_NEAR(stock.w, 600 * scale, 1e-9);
  EXPECT_NEAR(stock.x - kBoxX, 18.5, 0.01);
  EXPECT_NEAR(kBoxX + kBoxW - (stock.x + stock.w), 18.5, 0.01);
  // The stock is 72.5 mm high in a space of 82.5 mm, so it starts 5 mm below the top of the box.
  EXPECT_NEAR(stock.y, kBoxY + (82.5 - 300 * scale) / 2, 1e-9);

  // The same rectangle as mutool paints it, in points from the page's top.
  test::TempDir dir;
  const std::string pdf = test::writePdf(dir, *f.cursor.doc, "layout.pdf");
  const std::string trace = test::runOrFail("mutool draw -F trace -o - " + test::shellQuote(pdf));
  // Finds the stock by its fill colour and takes the first point of its outline.
  const std::regex fill(
      R"re(<fill_path[^>]*color="\.97 \.95 \.9"[^>]*>\s*<moveto x="([-0-9.]+)" y="([-0-9.]+)"/>)re");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(trace, m, fill)) << trace.substr(0, 2000);
  // The trace's points are in PDF space, y up from the page's foot.
  const double x = std::stod(m.str(1)) / kPointsPerMm;
  // Turned over by the page height of 297 mm, to compare with items measured from the top.
  const double y = 297 - std::stod(m.str(2)) / kPointsPerMm;
  EXPECT_NEAR(x, stock.x, 0.05);
  // The outline may start at an upper or a lower corner, so either edge will do.
  EXPECT_TRUE(std::abs(y - stock.y) < 0.05 || std::abs(y - (stock.y + stock.h)) < 0.05) << y;

  // The datum arms cross at job (0, 0), the stock's lower left corner.
  const auto lines = f.items(pikLine);
  ASSERT_GE(lines.size(), 3u);
  const PageItem& xArm = lines[0];
  const PageItem& yArm = lines[1];
  // Each arm starts 3 mm before the corner, the first to its left and the second above it. Page y
  // grows downwards, so job y 0 is the stock's lower edge, stock.y + stock.h.
  EXPECT_NEAR(xArm.x + 3, stock.x, 1e-9);
  EXPECT_NEAR(xArm.y, stock.y + stock.h, 1e-9);
  EXPECT_NEAR(yArm.x, stock.x, 1e-9);
  EXPECT_NEAR(yArm.y + 3, stock.y + stock.h, 1e-9);
  EXPECT_DOUBLE_EQ(xArm.color.r, 0.85);
}

TEST(JobLayout, ToolpathsWidenThePictureOnlyWhenDrawn) {
  const ToolpathPtr outside = test::sheetToolpath("Outside", test::squareCut(700, 100, 100));
  for (const bool drawn : {false, true}) {
    LayoutFixture f;
    f.draw({outside}, drawn);
    // The square reaches x = 800. Drawn, it makes the width decide: 172 / 800 = 0.215, and the
    // stock shrinks from 145 to 129 mm. Not drawn, it must not affect the scale.
    const double scale = drawn ? std::min(72.5 / 300, 172.0 / 800) : 72.5 / 300;
    EXPECT_NEAR(f.stock().w, 600 * scale, 1e-9) << drawn;
    EXPECT_EQ(f.items(pikPath).size(), drawn ? 1u : 0u);
  }
}

TEST(JobLayout, ToolpathLinesLeaveRapidsOut) {
  LayoutFixture f;
  // A finishing toolpath is shown by a dashed box around its area, not by its lines.
  ToolpathPtr finishing =
      test::sheetToolpath("Finish", test::squareCut(10, 10, 50), 1, tkBallNose, "3D Finishing");
  // Starts with a cut from home, then jumps by a rapid to a second run of one move.
  ToolpathPtr profile = test::sheetToolpath("Profile", {{mkFeed, 100, 100, -1},
                                                        {mkFeed, 200, 100, -1},
                                                        {mkRapid, 400, 250, 5},
                                                        {mkRapid, 300, 200, 5},
                                                        {mkFeed, 350, 200, -1}});
  profile->homeX = 20;
  profile->homeY = 30;
  f.draw({finishing, profile}, true);
  int dashed = 0;
  for (const PageItem& line : f.items(pikLine)) dashed += line.style != 0;
  // The four sides of the finishing box; the datum's lines are solid and do not count.
  EXPECT_EQ(dashed, 4);

  const std::vector<Polyline> runs = toolpathPlanLines(*profile);
  ASSERT_EQ(runs.size(), 2u);
  // The first move is already a cut, so the run starts at home, (20, 30).
  EXPECT_EQ(runs[0], (Polyline{{20, 30}, {100, 100}, {200, 100}}));
  // Of two rapids in a row only the last end counts: the run starts at (300, 200), and (400, 250)
  // appears nowhere.
  EXPECT_EQ(runs[1], (Polyline{{300, 200}, {350, 200}}));
  // Both paths are runs of the profile, as the finishing toolpath adds none.
  EXPECT_EQ(f.items(pikPath).size(), 2u);
}

// A Laser Fill shows its hatch rows, one line each, where the area kinds show a dashed box.
TEST(JobLayout, LaserFillDrawsItsHatch) {
  LayoutFixture f;
  std::vector<Move> rows;
  // Five rows 4 mm apart, each a rapid to its start and one cut of 100 mm.
  for (int r = 0; r < 5; ++r) {
    const double y = 100 + 4.0 * r;
    rows.push_back({mkRapid, 100, y, 0});
    rows.push_back({mkFeed, 200, y, 0, 0, 0, 0, 80});
  }
  const ToolpathPtr fill = test::sheetToolpath("Fill", rows, 2, tkLaser, "Laser Fill");
  const ToolpathPtr picture =
      test::sheetToolpath("Picture", test::squareCut(300, 100, 50, 0), 2, tkLaser, "Laser Picture");
  f.draw({fill, picture}, true);
  int dashed = 0;
  for (const PageItem& line : f.items(pikLine)) dashed += line.style != 0;
  EXPECT_EQ(dashed, 4);  // the picture's box
  const std::vector<PageItem> paths = f.items(pikPath);
  ASSERT_EQ(paths.size(), 5u);
  // The end of the rapid and the end of the cut.
  for (const PageItem& path : paths) EXPECT_EQ(path.points.size(), 2u);
}

TEST(JobLayout, EveryShortRunOfAHugeToolpathIsDrawn) {
  std::vector<Move> moves;
  // Each run has a rapid and 15 cuts, so the runs take 960000 moves. The other 40000 are cuts that
  // lengthen the last run.
  constexpr std::size_t kRuns = 60000;
  moves.reserve(1000000);
  for (std::size_t r = 0; r < kRuns; ++r) {
    // Runs stand 300 to a row, 1 mm apart, and each is only 0.15 mm long, short enough to vanish
    // if points were thinned by distance alone.
    const double x = static_cast<double>(r % 300), y = static_cast<double>(r / 300);
    moves.push_back({mkRapid, x, y, 5});
    for (int k = 1; k <= 15; ++k) moves.push_back({mkFeed, x + 0.01 * k, y, -1});
  }
  while (moves.size() < 1000000) moves.push_back({mkFeed, 1.0 * (moves.size() % 7), 250, -1});
  const ToolpathPtr tp = test::sheetToolpath("Engrave", std::move(moves));
  const std::vector<Polyline> lines = toolpathPlanLines(*tp);
  ASSERT_EQ(lines.size(), kRuns);
  std::size_t points = 0;
  // The last run is left out because the added cuts move its end.
  for (std::size_t r = 0; r + 1 < kRuns; ++r) {
    ASSERT_GE(lines[r].size(), 2u) << r;
    // Thinning may drop points inside a run but not its end.
    EXPECT_EQ(lines[r].back().x, static_cast<double>(r % 300) + 0.15) << r;
    points += lines[r].size();
  }
  points += lines.back().size();
  // All points together would be 1000000. The limit is 160000: 40000 for the whole toolpath and
  // two for each run, its start and end.
  EXPECT_LE(points, 40000 + 2 * kRuns);
}

TEST(JobLayout, VectorsOfOtherSheetsHiddenLayersAndBitmapsAreLeftOut) {
  LayoutFixture f;
  Document& doc = *f.app->doc;
  // Adds a closed three-cornered path, alike in all cases but for sheet, layer and kind, so only
  // these can decide whether it is drawn.
  const auto square = [&](std::int64_t sheet, std::int64_t layer, ObjectKind kind) {
    auto o = std::make_shared<DocObject>();
    o->kind = kind;
    o->sheet = sheet;
    o->layer = layer;
    o->path.closed = true;
    for (Vec2 p : {Vec2{10, 10}, Vec2{50, 10}, Vec2{50, 50}}) {
      Vertex v;
      v.p = p;
      o->path.verts.push_back(v);
    }
    doc.objects.push_back(o);
  };
  LayerPtr hidden = addLayer(doc, "Hidden");
  hidden->visible = false;
  // Only this one is drawn. The next three each differ in one thing: another sheet, the hidden
  // layer, a bitmap.
  square(0, 1, okPath);
  square(1, 1, okPath);
  square(0, hidden->id, okPath);
  square(0, 1, okBitmap);
  // 300 letters cannot fit the 182 mm box, so the caption is cut and ends in an ellipsis.
  f.draw({}, false, std::string(300, 'w'));
  const auto paths = f.items(pikPath);
  ASSERT_EQ(paths.size(), 1u);
  EXPECT_TRUE(paths[0].closed);
  EXPECT_DOUBLE_EQ(paths[0].lineWidth, 0.15);
  EXPECT_TRUE(f.items(pikLine).size() == 1);  // the caption rule; no datum
  const auto texts = f.items(pikText);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_TRUE(texts[0].text.ends_with("\u2026"));
}

TEST(JobLayout, SummaryCaptionAndNothingWithoutArea) {
  LayoutFixture f;
  f.draw({}, true);
  const auto texts = f.items(pikText);
  // With toolpaths on and no caption given, the summary of size, datum and Z zero is the only
  // text.
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].text,
            "600 mm x 300 mm x 18 mm   datum: Bottom Left   Z zero: Material Surface");

  LayoutFixture empty;
  // A job without width has no scale to draw at, so the page stays empty, without even the
  // summary.
  empty.app->doc->job.width = empty.app->doc->baseWidth = 0;
  empty.draw({}, true);
  EXPECT_TRUE(empty.cursor.doc->pages[0].items.empty());
}

}  // namespace
}  // namespace torlen
