/*
 * Covers the scripted runs: reading the number of frames to record, building the demo project, and
 * the demo script that drives the app. The project is built directly into the app's document, and
 * the script then works on that document, so it has to be built first.
 */
#include "app_fixture.h"
#include "app/loop/main_loop.h"
#include "document/document.h"
#include "state/toolpathform/feature_keys.h"
#include "toolpaths/toolpath.h"

namespace torlen {
namespace {

using test::AppTest;

// Text that is no whole number falls back to 420, while a number out of range moves to the nearer
// bound, 60 or 100000. So "-5" gives 60, but " 7" with its leading space gives 420.
TEST(RecordFrames, AWholeDecimalNumberIsKeptWithinItsBoundsAndAnythingElseIs420) {
  EXPECT_EQ(recordFramesFrom(nullptr), 420);
  EXPECT_EQ(recordFramesFrom(""), 420);
  EXPECT_EQ(recordFramesFrom("600"), 600);
  EXPECT_EQ(recordFramesFrom("10"), 60);  // three runs of 60 at least: 180 pictures
  EXPECT_EQ(recordFramesFrom("0"), 60);
  EXPECT_EQ(recordFramesFrom("abc"), 420);
  EXPECT_EQ(recordFramesFrom("12x"), 420);
  EXPECT_EQ(recordFramesFrom("1e3"), 420);
  EXPECT_EQ(recordFramesFrom("-5"), 60);
  EXPECT_EQ(recordFramesFrom(" 7"), 420);
  EXPECT_EQ(recordFramesFrom("250000"), 100000);
  EXPECT_EQ(recordFramesFrom("99999999999999999999999"), 100000);  // 3 x it cannot overflow
}

TEST_F(AppTest, TheDemoProjectHasItsThreeShapesAndTwoCalculatedToolpaths) {
  buildDemoProject(*app);
  const Document& doc = *app->doc;
  EXPECT_FALSE(app->showWelcome);
  EXPECT_EQ(doc.job.name, "Demo");
  EXPECT_EQ(doc.job.width, 300);
  EXPECT_EQ(doc.job.height, 200);
  EXPECT_EQ(doc.job.thickness, 18);
  ASSERT_EQ(doc.objects.size(), 3u);
  EXPECT_EQ(doc.objects[0]->name, "Plate");
  EXPECT_EQ(doc.objects[1]->name, "Disc");
  EXPECT_EQ(doc.objects[2]->name, "Star");
  ASSERT_EQ(doc.toolpaths.size(), 2u);
  EXPECT_EQ(doc.toolpaths[0]->opKind, "Profile");
  EXPECT_EQ(doc.toolpaths[1]->opKind, "Pocket");
  // More than ten moves shows that the toolpaths were calculated, not just added.
  for (const ToolpathPtr& toolpath : doc.toolpaths) EXPECT_GT(toolpath->moves.size(), 10u);
  EXPECT_FALSE(doc.changed);
}

TEST_F(AppTest, TheDemoScriptOpensTheProfileFormForItsPictureAndLeavesIt) {
  buildDemoProject(*app);
  MainLoop loop;
  loop.shotsDir = (test::AppEnvironment::home() / "shots").string();
  runDemoScript(*app, loop, 15);
  EXPECT_EQ(app->dock.activeFeature, fkProfile);
  EXPECT_EQ(app->toolpathForm.name, "Profile 5");
  EXPECT_FALSE(app->simulation.shown);
  // Steps 16 to 18 are skipped, so step 19 has to leave the form by itself.
  runDemoScript(*app, loop, 19);
  EXPECT_EQ(app->dock.activeFeature, fkNone);
}

}  // namespace
}  // namespace torlen
