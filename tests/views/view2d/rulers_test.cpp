// Rulers and guide lines in scripted frames on Xvfb, checked against the project JSON and, for
// the ruler's major ticks, against a Python model of the tick rule (view2d_oracle.py).
#include "views/view2d/rulers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "document/undo.h"
#include "document/units.h"
#include "views/view2d/view2d_frames.h"
#include "views/view2d/view2d_oracle.h"

namespace torlen {
namespace {

// The view's top band is rows 20..37 and its left band columns 20..37; the canvas point
// (300, y) is world y = 320.5 - y.
constexpr double kRulerX = 300, kTopBand = 28, kCornerX = 25;

nlohmann::json guidesJson(const AppState& app) { return documentToJson(*app.doc)["guides"]; }

test::UiScript drag(Vec2 from, Vec2 to) {
  test::UiScript script;
  script.press(from.x, from.y).next().moveTo((from.x + to.x) / 2, (from.y + to.y) / 2).next();
  script.moveTo(to.x, to.y).next().release(to.x, to.y).next();
  return script;
}

TEST(View2DGuides, PulledFromTheTopRulerSnapsToTheGridUnlessCtrlIsHeld) {
  test::UiDriver& driver = test::UiDriver::get();
  struct PullCase {
    bool snapGrid, ctrl;
    double want;
  };
  for (const PullCase& c :
       {PullCase{true, false, 120}, PullCase{true, true, 117.5}, PullCase{false, true, 120}}) {
    SCOPED_TRACE(testing::Message() << c.snapGrid << c.ctrl);
    AppStateRef app = test::viewState(driver);
    app->settings.snapGrid = c.snapGrid;
    app->settings.gridSpacing = 10;
    test::UiScript script;
    if (c.ctrl) script.add(test::key(ieKeyDown, keyControl)).next();
    script.press(kRulerX, kTopBand).next().moveTo(kRulerX, 120).next().moveTo(kRulerX, 203).next();
    script.release(kRulerX, 203).next();
    test::runView(driver, *app, script);
    EXPECT_EQ(guidesJson(*app),
              nlohmann::json::parse(R"([{"v": false, "pos": )" + std::to_string(c.want) + "}]"));
    ASSERT_EQ(app->doc->undoSteps.size(), 1u);
    EXPECT_EQ(undoLabel(*app->doc), "Add guide line");
  }
  // Released while still over its ruler, a pulled guide adds nothing.
  AppStateRef app = test::viewState(driver);
  test::runView(driver, *app, drag({kRulerX, kTopBand}, {kRulerX + 40, 30}));
  EXPECT_TRUE(app->doc->guides.empty());
  EXPECT_TRUE(app->doc->undoSteps.empty());
}

TEST(View2DGuides, DroppedOnItsRulerAGuideIsDeletedAndAShortMoveRecordsNothing) {
  test::UiDriver& driver = test::UiDriver::get();
  AppStateRef app = test::viewState(driver);
  app->doc->guides = {{false, 120}, {true, 50}};
  // World y 120 is screen y 200.5; two pixels do not move it.
  test::runView(driver, *app, drag({kRulerX, 200.5}, {kRulerX, 202.5}));
  EXPECT_TRUE(app->doc->undoSteps.empty());
  EXPECT_EQ(app->doc->guides, (std::vector<Guide>{{false, 120}, {true, 50}}));
  // A real move puts the guide last.
  test::runView(driver, *app, drag({kRulerX, 200.5}, {kRulerX, 190.5}));
  EXPECT_EQ(app->doc->guides, (std::vector<Guide>{{true, 50}, {false, 130}}));
  EXPECT_EQ(undoLabel(*app->doc), "Move guide line");
  // Back over the ruler: the status says what a release does, then what it did.
  test::runView(driver, *app,
                test::UiScript{}
                    .press(kRulerX, 190.5)
                    .next()
                    .moveTo(kRulerX, 120)
                    .next()
                    .moveTo(kRulerX, 30)
                    .next());
  EXPECT_EQ(statusLineText(*app), "Release to delete this line");
  test::runView(driver, *app, test::UiScript{}.release(kRulerX, 30).next());
  EXPECT_EQ(statusLineText(*app), "Guide line deleted");
  EXPECT_EQ(guidesJson(*app), nlohmann::json::parse(R"([{"v": true, "pos": 50.0}])"));
}

TEST(View2DGuides, ARightClickOnTheTopRulerOffersAVerticalLineAndTheCornerNothing) {
  test::UiDriver& driver = test::UiDriver::get();
  AppStateRef app = test::viewState(driver);
  app->doc->job.units = unInches;
  test::runView(driver, *app, test::UiScript{}.click(kRulerX + 0.5, kTopBand, 3).next(2));
  const double pos = snapToRulerTick(*app, kRulerX + 0.5 - 170.5);
  EXPECT_TRUE(test::menuShows(driver.ctx(),
                              "Add vertical line at X " + formatLength(app->doc->job, pos, 3)));
  EXPECT_TRUE(app->pointer.rulerMenu.vertical);

  AppStateRef corner = test::viewState(driver);
  test::runView(driver, *corner, test::UiScript{}.click(kCornerX, kTopBand, 3).next(2));
  EXPECT_TRUE(driver.ctx().menuItems.empty());
  EXPECT_EQ(driver.ctx().popupId, 0u);
}

// A position from a file that is not finite stays in the document, but nothing draws, grabs or
// lists it.
TEST(View2DGuides, PositionsThatAreNotFiniteAreKeptButIgnored) {
  test::UiDriver& driver = test::UiDriver::get();
  AppStateRef app = test::viewState(driver);
  const double inf = std::numeric_limits<double>::infinity();
  app->doc->guides = {
      {true, std::numeric_limits<double>::quiet_NaN()}, {false, 1e300}, {true, -inf}, {false, 120}};
  const test::UiPicture& pic =
      test::runView(driver, *app, drag({kRulerX, 200.5}, {kRulerX, 180.5}));
  EXPECT_EQ(app->doc->guides.size(), 4u);
  EXPECT_EQ(app->doc->guides.back(), (Guide{false, 140}));
  for (double x : {30.0, 300.0, 600.0})
    EXPECT_TRUE(guideIndicesNear(*app, {x, 180.5}, true, false, 1e9).empty());
  EXPECT_EQ(guideIndicesNear(*app, {300, 180.5}, true, true).size(), 1u);
  // Only the one finite guide is drawn across the canvas.
  int redRows = 0;
  for (int y = 40; y < 420; ++y)
    if (pic.at(450, y).r > 150 && pic.at(450, y).r - pic.at(450, y).g > 60) ++redRows;
  EXPECT_EQ(redRows, 1);
}

TEST(View2DRulers, MajorTicksStandWhereTheModelPutsThem) {
  test::UiDriver& driver = test::UiDriver::get();
  AppStateRef app = test::viewState(driver);
  app->settings.showGrid = false;
  struct TickCase {
    Vec2 center;
    double zoom;
    bool inch;
  };
  const TickCase cases[] = {{{149.5, 100.5}, 1, false},
                            {{-3.3, 7.1}, 13.7, false},
                            {{1000, 0}, 0.05, false},
                            {{12, 4}, 2.2, true}};
  nlohmann::json input = nlohmann::json::array();
  std::vector<NiceStep> steps;
  for (const TickCase& c : cases) {
    app->doc->job.units = c.inch ? unInches : unMm;
    app->view.view2D = {c.center, c.zoom, test::kViewRect};
    steps.push_back(rulerStep(*app));
    input.push_back(
        {{"center", {c.center.x, c.center.y}},
         {"zoom", c.zoom},
         {"rect", {test::kViewRect.x, test::kViewRect.y, test::kViewRect.w, test::kViewRect.h}},
         {"band", rulerBand(*app)},
         {"stepMm", steps.back().stepMm}});
  }
  const nlohmann::json want = test::runView2dOracle("ticks", input);
  const Color dim = driver.ctx().theme.dimTextColor;
  for (std::size_t n = 0; n < std::size(cases); ++n) {
    SCOPED_TRACE(n);
    app->doc->job.units = cases[n].inch ? unInches : unMm;
    app->view.view2D = {cases[n].center, cases[n].zoom, test::kViewRect};
    const test::UiPicture& pic = test::runView(driver, *app, test::UiScript{});
    // Row 33 holds the major ticks alone: below the labels, above the minor ticks.
    std::vector<int> seen;
    for (int x = 39; x < 620; ++x)
      if (pic.near(x + 0.5, 33.5, dim, 6)) seen.push_back(x);
    // Ticks past the view's right edge are clipped away.
    std::vector<int> inView;
    for (int x : want[n].get<std::vector<int>>())
      if (x < test::kViewRect.x + test::kViewRect.w) inView.push_back(x);
    EXPECT_EQ(seen, inView);
    EXPECT_GE(seen.size(), 2u);
  }
}

TEST(View2DRulers, MinorDivisionsByMantissaUnitAndStepLength) {
  struct DivisionCase {
    bool inches;
    int mantissa;
    double pixels;
    RulerDivisions want;
  };
  const DivisionCase cases[] = {{false, 1, 80, {10, 5}}, {false, 1, 79.9, {5, 0}},
                                {true, 1, 64, {8, 4}},   {true, 1, 63.9, {4, 2}},
                                {false, 2, 500, {4, 2}}, {true, 5, 30, {5, 0}}};
  for (const DivisionCase& c : cases) {
    const NiceStep step{1, 1, c.mantissa};
    const RulerDivisions got = rulerMinorDivisions(c.inches, step, c.pixels);
    EXPECT_EQ(got.count, c.want.count) << c.pixels;
    EXPECT_EQ(got.taller, c.want.taller) << c.pixels;
  }
  EXPECT_EQ(deleteLinesLabel(1), "Delete 1 line");
  EXPECT_EQ(deleteLinesLabel(3), "Delete 3 lines");
}

}  // namespace
}  // namespace torlen
