// Oracle: LinuxCNC's rs274 reads the G-code of a calculated toolpath.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/errors.h"
#include "document/document.h"
#include "document/sheets.h"
#include "document/stock.h"
#include "geometry/path/path.h"
#include "post/builtin_posts.h"
#include "post/gcode_output.h"
#include "post/post_loading.h"
#include "state/app_state.h"
#include "state/stores/stores.h"
#include "state/toolpathform/toolpathform.h"
#include "support/rs274.h"
#include "toolpaths/profile/profile.h"

namespace torlen {
namespace {

TEST(FeatureKeys, TextsAndTheToolpathOperations) {
  EXPECT_EQ(featureKeyText(0), "fkNone");
  EXPECT_EQ(featureKeyText(fkPhotoVCarve), "fkPhotoVCarve");
  // 64 is the last number with a name. Numbers outside 0 to 64 give an empty text and do not fail.
  EXPECT_EQ(featureKeyText(64), "fkTiltFade");
  EXPECT_EQ(featureKeyText(65), "");
  EXPECT_EQ(featureKeyText(-1), "");
  std::vector<std::int64_t> operations;
  // The range goes below zero and above 255 so that a key cut down to one byte would show: 277
  // would pass for 21.
  for (std::int64_t key = -2; key <= 300; ++key)
    if (isToolpathFeature(key)) operations.push_back(key);
  EXPECT_EQ(operations, (std::vector<std::int64_t>{21, 22, 23, 24, 25, 26, 27, 31, 32, 33, 37, 48,
                                                   49, 50, 51, 52, 54, 55, 56}));
}

// The library has two tools, so 2 is the first position past its end. The mill has its own cutting
// data and a separate rate for oak, and a price and a life that a toolpath's copy must not carry.
struct ToolpathFormTest : testing::Test {
  AppStateRef state = newAppState(nullptr);
  AppState& app = *state;

  ToolpathFormTest() {
    app.doc = newDocument();
    ToolPtr mill = newTool("End Mill 6mm", tkEndMill, 6);
    mill->price = 30;
    mill->lifeHours = 40;
    // Starts from the tool's own data, so the oak rate differs from it only in material, feed and
    // pass depth.
    ToolRate oak = toolOwnRate(*mill);
    oak.material = "Oak";
    oak.feedRate = 900;
    oak.passDepth = 2;
    mill->rates = {oak};
    app.tools = {mill, newTool("V-Bit", tkVBit, 12.7)};
  }
};

TEST_F(ToolpathFormTest, StartsWithTheOperationsDefaults) {
  const ToolpathParams& form = app.toolpathForm;
  EXPECT_EQ(form.safeZ, 5.0);
  EXPECT_EQ(form.homeZ, 20.0);
  EXPECT_TRUE(form.rest && form.keepTabs);
  EXPECT_FALSE(form.project || form.ratesCustom);
  EXPECT_EQ(form.engraveDepth, 0.5);
  // Compared with the operation's default function and not with a number, so the form has to
  // follow when a default changes.
  EXPECT_EQ(form.profile.cutDepth, defaultProfileParams().cutDepth);
  EXPECT_EQ(form.threadMill.pitch, defaultThreadMillParams().pitch);
  EXPECT_EQ(form.laserFill.simDepth, defaultLaserFillParams().simDepth);
  EXPECT_EQ(form.texture.maxDepth, 0);  // no defaults of its own: zero
  EXPECT_EQ(form.askCutStop, sbAsk);
}

TEST_F(ToolpathFormTest, ToolRatesFollowTheMaterialAndLeaveTheLibraryAlone) {
  // Set beforehand so that the check below proves that applying the rates clears the mark.
  app.toolpathForm.ratesCustom = true;
  applyToolRates(app);  // the job names no material: the tool's own cutting data
  EXPECT_EQ(app.toolpathForm.rates.feedRate, 1500);
  EXPECT_FALSE(app.toolpathForm.ratesCustom);
  // The library spells it "Oak"; the material is matched without regard to case.
  app.doc->job.material = "oak";
  app.toolpathForm.ratesCustom = true;
  applyToolRates(app);
  EXPECT_EQ(app.toolpathForm.rates.feedRate, 900);
  EXPECT_FALSE(app.toolpathForm.ratesCustom);

  // With false as the last argument the empty rates passed in are ignored, and the cutting data
  // come from the library for the job's material.
  ToolPtr carried = toolWithRates(app, 0, {}, false);
  EXPECT_NE(carried, app.tools[0]);
  EXPECT_EQ(carried->feedRate, 900);
  EXPECT_EQ(carried->passDepth, 2);
  // The copy has the oak rate as its own data, so it needs no list of rates; price and life stay
  // behind in the library.
  EXPECT_TRUE(carried->rates.empty());
  EXPECT_EQ(carried->price, 0);
  EXPECT_EQ(carried->lifeHours, 0);
  const Tool& library = *app.tools[0];
  EXPECT_EQ(library.feedRate, 1500);
  EXPECT_EQ(library.rates.size(), 1u);
  EXPECT_EQ(library.price, 30);
  EXPECT_EQ(library.lifeHours, 40);

  ToolRate typed = toolOwnRate(library);
  typed.feedRate = 1234;
  // With true the typed rates win over the oak rate that the job's material would give.
  EXPECT_EQ(toolWithRates(app, 0, typed, true)->feedRate, 1234);
  app.doc->job.material = "Pine";  // no rate for it: the tool's own data
  EXPECT_EQ(toolWithRates(app, 0, {}, false)->feedRate, 1500);
}

TEST_F(ToolpathFormTest, ACalculationRefusesAToolNoLongerInTheLibrary) {
  // Below the range, one past the end and far past it.
  for (std::int64_t index : {-1, 2, 99}) {
    try {
      toolWithRates(app, index, {}, false);
      // Reached only if the call returns without throwing.
      ADD_FAILURE() << index;
    } catch (const ValueError& e) {
      EXPECT_STREQ(e.what(), "the chosen tool is no longer in the Tool Database");
    }
  }
  // Even position 0 is refused once the library is empty, while toolAt still returns a tool and
  // does not throw.
  app.tools.clear();
  EXPECT_THROW(toolWithRates(app, 0, {}, false), ValueError);
  EXPECT_EQ(toolAt(app, 0)->name, "End Mill 6mm");  // the form still shows something
}

TEST_F(ToolpathFormTest, AWorkersCopyHasClearanceToolsOfItsOwn) {
  app.toolpathForm.pocket.clearanceTool = app.tools[0];
  app.toolpathForm.vcarve.clearanceTool = app.tools[1];
  app.toolpathForm.name = "Pocket 1";
  // A plain copy shares its clearance tools with the library, which is why a worker needs
  // dupToolpathParams.
  const ToolpathParams shared = app.toolpathForm;
  EXPECT_EQ(shared.pocket.clearanceTool, app.tools[0]);
  const ToolpathParams worker = dupToolpathParams(app.toolpathForm);
  EXPECT_NE(worker.pocket.clearanceTool, app.tools[0]);
  EXPECT_NE(worker.vcarve.clearanceTool, app.tools[1]);
  // A clearance tool that is not set stays null in the copy.
  EXPECT_EQ(worker.inlay.clearanceTool, nullptr);
  EXPECT_EQ(worker.pocket.clearanceTool->name, "End Mill 6mm");
  EXPECT_EQ(worker.name, "Pocket 1");
  // A shared pointer to the tool would now show 8 in the worker's parameters, in the middle of a
  // calculation.
  app.tools[0]->diameter = 8;  // the Tool Database edits its tool
  EXPECT_EQ(worker.pocket.clearanceTool->diameter, 6);
}

TEST_F(ToolpathFormTest, CalculationOptionsPutTheMaterialTopAtZero) {
  JobSetup job = app.doc->job;
  job.thickness = 19;
  // With zero on the bed the material lies between 0 and 19 in job coordinates, yet the
  // calculation still gets a top of 0 and a bottom of -19.
  job.zZero = zzMachineBed;
  job.origin = soCenter;
  // calcOptionsFor reads the job from the document, so the edited copy has to be put back first.
  setJobSetup(*app.doc, job);
  app.settings.pathOpt.stayDown = false;
  app.settings.pathOpt.gap = 3.5;
  app.toolpathForm.safeZ = 6;
  app.toolpathForm.homeX = 1;
  app.toolpathForm.homeY = 2;
  app.toolpathForm.homeZ = 25;
  const CutSetup setup = calcOptionsFor(app);
  EXPECT_EQ(setup.safeZ, 6);
  EXPECT_EQ(setup.homeX, 1);
  EXPECT_EQ(setup.homeY, 2);
  EXPECT_EQ(setup.homeZ, 25);
  EXPECT_EQ(setup.topZ, 0);
  EXPECT_EQ(setup.bottomZ, -19);
  EXPECT_EQ(setup.tolerance, 0.01);
  EXPECT_FALSE(setup.cutOrder.stayDown);
  EXPECT_TRUE(setup.cutOrder.fitArcs);
  EXPECT_EQ(setup.cutOrder.gap, 3.5);
  const Rect stock = stockRect(app.doc->job);
  EXPECT_EQ(setup.limitRect.minX, stock.minX);
  EXPECT_EQ(setup.limitRect.maxY, stock.maxY);
  EXPECT_EQ(setup.limitRect.minX, -150);  // the origin in the centre of 300 x 200
  EXPECT_FALSE(setup.restActive);
  EXPECT_FALSE(setup.inMaterial);
}

TEST_F(ToolpathFormTest, SimulationCellsByResolution) {
  // 200 matches no named resolution, as a damaged or foreign document might hold, and gets the 768
  // cells of rsLow.
  const std::pair<std::uint8_t, std::int64_t> cases[] = {
      {rsStandard, 1536}, {rsHigh, 2048}, {rsVeryHigh, 4096}, {rsLow, 768}, {200, 768}};
  for (auto [resolution, cells] : cases) {
    JobSetup job;
    job.resolution = static_cast<Resolution>(resolution);
    EXPECT_EQ(simCellsFor(job), cells) << int(resolution);
  }
}

// The calculation works with the top at 0 and moves the result up by the stock top; the post
// writes what it is given, so a job zeroed on the bed cuts at the thickness less the depth.
TEST_F(ToolpathFormTest, ABedZeroedProfileCutsAtTheThicknessLessTheDepth) {
  JobSetup job = app.doc->job;
  job.thickness = 18;
  job.zZero = zzMachineBed;
  setJobSetup(*app.doc, job);
  app.toolpathForm.profile.cutDepth = 6;
  // A pass as deep as the whole cut makes a single pass at -6.
  app.toolpathForm.profile.passDepth = 6;
  // Fills form.rates from the library; toolWithRates below is handed these values.
  applyToolRates(app);
  const ToolpathParams& form = app.toolpathForm;
  const ToolPtr tool = toolWithRates(app, form.toolIdx, form.rates, form.ratesCustom);
  const Path square = rectPath(20, 20, 40, 30);
  ToolpathPtr tp = profileToolpath(std::span(&square, 1), tool, form.profile, calcOptionsFor(app),
                                   "Profile 1", {});
  // The stock top is at 18, so a cut at -6 ends up at 12 and a safe height of 5 at 23. The moves,
  // the safe height and the home height must shift together, or the retracts would no longer clear
  // the stock.
  const double shift = stockTopZ(app.doc->job);
  for (Move& m : tp->moves) m.z += shift;
  tp->safeZ += shift;
  tp->homeZ += shift;

  OutputJob out;
  out.width = job.width;
  out.height = job.height;
  out.thickness = 18;
  out.zZeroTop = false;
  out.safeZ = jobSafeZ(app);
  out.homeZ = jobHomeZ(app);
  PostPtr post;
  // The post is looked up by file name and stays null if the name is not among the built-in ones,
  // which the assertion below catches.
  for (const BuiltInPost& p : builtInPosts())
    if (p.fileName == "Grbl_mm.pp") post = buildPostFromText(p.text, "Grbl_mm.pp", {});
  ASSERT_TRUE(post);
  const test::Rs274Result run = test::runRs274(generateGcode(post, {tp}, out, "", {}));
  ASSERT_EQ(run.exitCode, 0) << run.output;
  // Both start above any real height. If the program held no cutting move, lowestCut would stay at
  // 1e9 and the check on it would fail.
  double lowestCut = 1e9, lowestTraverse = 1e9;
  for (const test::CanonMove& m : run.moves) {
    if (m.kind == test::CanonKind::feed || m.kind == test::CanonKind::arc)
      lowestCut = std::min(lowestCut, m.z);
    if (m.kind == test::CanonKind::traverse) lowestTraverse = std::min(lowestTraverse, m.z);
  }
  EXPECT_NEAR(lowestCut, 18 - 6, 1e-4);
  // 5 is the form's default safe height above the stock top of 18; the small allowance is for
  // rounding in the written coordinates.
  EXPECT_GE(lowestTraverse, 18 + 5 - 1e-4);
}

}  // namespace
}  // namespace torlen
