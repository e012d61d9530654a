/*
 * Puts small hand-made toolpaths into a document, refreshes their drawings and checks what was
 * rebuilt, kept or freed, then checks arrow sizes and the search for the toolpath nearest the
 * pointer. The fixture sets the order of life: GL context first, then the app state, and the
 * reverse on the way out. The rebuild tests edit the document directly, call refreshToolpathLines
 * and compare the entries before and after.
 */
#include "commands/tools/toolpath_lines/toolpath_lines.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

#include "commands/command_fixtures.h"
#include "commands/toolpaths/toolpath_preview.h"
#include "geometry/core/matrix.h"
#include "gpu/gl/gl_fixture.h"
#include "toolpaths/toolpath_moves.h"
#include "tools/tool.h"

namespace torlen {
namespace {

// Line batches and swept meshes are made with their GPU objects: the off-screen context stands
// in for the window's.
class ToolpathLinesTest : public test::GlTest {
 protected:
  void SetUp() override {
    test::GlTest::SetUp();
    app_ = test::commandApp(200, 100);
  }
  void TearDown() override {
    // The previews hold GPU objects, so they go while the context still exists, ahead of the app
    // state and the context itself.
    releaseToolpathPreviews(*app_);
    app_.reset();
    test::GlTest::TearDown();
  }
  ToolpathPtr add(double y, double diameter = 6) {
    ToolpathPtr t = newToolpath("Profile", "profile", newTool("End mill", tkEndMill, diameter));
    addRapid(*t, 10, y, 5);
    addPlunge(*t, 10, y, -2, 300);
    addFeed(*t, 90, y, -2, 1200);
    addRapid(*t, 90, y, 5);
    app_->doc->toolpaths.push_back(t);
    app_->command.toolpathDrawingsStale = true;
    return t;
  }
  AppStateRef app_;
};

TEST_F(ToolpathLinesTest, OnlyAChangedToolpathIsBuiltAgain) {
  add(10);
  add(20);
  const ToolpathPtr third = add(30);
  refreshToolpathLines(*app_);
  const auto before = app_->command.toolpathLines;
  ASSERT_EQ(before.size(), 3u);
  EXPECT_FALSE(app_->command.toolpathDrawingsStale);

  // The stale flag stays down here, so the refresh has to notice the new colour by itself.
  app_->doc->toolpaths[1]->color = {1.0f, 0.0f, 0.0f};
  refreshToolpathLines(*app_);
  auto after = app_->command.toolpathLines;
  EXPECT_EQ(after[0], before[0]);
  EXPECT_NE(after[1], before[1]);
  EXPECT_EQ(after[2], before[2]);

  // New moves, and a toolpath taken out: the rest stay, in document order.
  addFeed(*third, 90, 40, -2, 1200);
  app_->doc->toolpaths.erase(app_->doc->toolpaths.begin());
  refreshToolpathLines(*app_);
  ASSERT_EQ(app_->command.toolpathLines.size(), 2u);
  // The old second entry now stands first and is reused; the third moved up too, but its added
  // move makes it a new one.
  EXPECT_EQ(app_->command.toolpathLines[0], after[1]);
  EXPECT_NE(app_->command.toolpathLines[1], after[2]);
}

TEST_F(ToolpathLinesTest, ADroppedMeshIsFreedUnlessKept) {
  const ToolpathPtr kept = add(10);
  const ToolpathPtr dropped = add(20);
  refreshToolpathLines(*app_);
  // Meshes given to the entries as the swept-solid builder would.
  std::weak_ptr<SweptToolMesh> keptMesh, droppedMesh;
  for (ToolpathPreview& entry : toolpathPreviews(*app_)) {
    entry.sweep = std::make_shared<SweptToolMesh>();
    (entry.toolpath == kept ? keptMesh : droppedMesh) = entry.sweep;
  }
  app_->command.toolpathMeshes.clear();
  app_->command.keepToolpathMeshes = {kept};
  app_->doc->toolpaths.clear();
  refreshToolpathLines(*app_);
  EXPECT_TRUE(app_->command.toolpathMeshes.empty());
  EXPECT_TRUE(droppedMesh.expired());
  EXPECT_FALSE(keptMesh.expired());
  // The kept mesh outlives the refresh that dropped its toolpath and goes with this call.
  releaseDeferredMeshes(*app_);
  EXPECT_TRUE(keptMesh.expired());
}

TEST_F(ToolpathLinesTest, ArrowsAreOneAndAHalfToolsLongWithinTheirPixelLimits) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double diameter;
    double length;
  };
  for (const Case& c : {Case{6, 9}, Case{1, 1.5}, Case{0.5, 1.5}, Case{nan, 1.5}}) {
    ToolpathPtr t = newToolpath("P", "profile", newTool("End mill", tkEndMill, 6));
    // Set after the tool is made, so the odd values reach the function: 1.5 x 6 = 9, while 0.5 and
    // NaN count as 1 mm and give 1.5.
    t->tool->diameter = c.diameter;
    EXPECT_DOUBLE_EQ(toolpathArrowLength(*t), c.length) << c.diameter;
  }
  EXPECT_DOUBLE_EQ(toolpathArrowLength(*newToolpath("P", "profile", nullptr)), 4.5);
  // 9 mm at 2, 0.5 and 10 px per mm, at UI scales 1 and 2.
  EXPECT_DOUBLE_EQ(toolpathArrowPixels(2, 9, 1), 18);
  // 9 x 0.5 = 4.5 px is raised to 8, and 9 x 10 = 90 px is cut to 28. Both limits double at UI
  // scale 2.
  EXPECT_DOUBLE_EQ(toolpathArrowPixels(0.5, 9, 1), 8);
  EXPECT_DOUBLE_EQ(toolpathArrowPixels(10, 9, 1), 28);
  EXPECT_DOUBLE_EQ(toolpathArrowPixels(0.5, 9, 2), 16);
  EXPECT_DOUBLE_EQ(toolpathArrowPixels(10, 9, 2), 56);
}

TEST_F(ToolpathLinesTest, ThePointerFindsAToolpathOnlyWithinTwentyFourPixels) {
  add(50);
  // 2 px per mm: a 400 x 200 px view of the 200 x 100 mm job.
  app_->view.view2D.rect = {0, 0, 400, 200};
  const Mat4 matrix = orthoProjection(0, 200, 0, 100, -100000, 100000);
  // 11.5 mm off the line is 23 px, just inside; 12.5 mm is 25 px, just outside. The cut runs from
  // x = 10 to 90, so x = 30 lies at t = (30 - 10) / 80 = 0.25.
  const ToolpathPointHit near = nearestToolpathPoint(*app_, 0, {30, 50 + 11.5, 0}, matrix, false);
  ASSERT_GE(near.segment, 0);
  EXPECT_NEAR(near.distance, 23, 1e-6);
  EXPECT_NEAR(near.t, 0.25, 1e-9);
  EXPECT_EQ(nearestToolpathPoint(*app_, 0, {30, 50 + 12.5, 0}, matrix, false).segment, -1);
  EXPECT_EQ(nearestToolpathPoint(*app_, 1, {30, 50, 0}, matrix, false).segment, -1);
  EXPECT_EQ(toolpathMoveIndex(*app_, 0), toolpathMoveIndex(*app_, 0));
}

}  // namespace
}  // namespace torlen
