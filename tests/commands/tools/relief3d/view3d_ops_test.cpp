/*
 * Checks the helpers behind the 3D view: which stock side is shown, how tab heights are clamped
 * and dragged, how a component drag updates the composed relief, and who owns a toolpath's swept
 * mesh. Each test gets a fresh app from the fixture. The fixture also installs a mesh builder that
 * only counts its calls, so the tests can tell a built mesh from a reused one. Teardown empties
 * the mesh cache and then takes the builder out again.
 */
#include "commands/tools/relief3d/view3d_ops.h"

#include <gtest/gtest.h>

#include <memory>

#include "commands/command_fixtures.h"
#include "commands/components/components.h"
#include "commands/toolpaths/toolpath_preview.h"
#include "document/stock.h"
#include "relief/compose.h"
#include "simulation/stock/stock_sim.h"
#include "toolpaths/toolpath.h"

namespace torlen {
namespace {

int meshesBuilt = 0;
std::shared_ptr<SweptToolMesh> countingBuilder(AppState&, const Toolpath&) {
  ++meshesBuilt;
  return std::make_shared<SweptToolMesh>();
}

// A 100 x 100 x 18 mm job; the top face at z 0 unless said.
class View3DOpsTest : public testing::Test {
 protected:
  void SetUp() override {
    app_ = test::commandApp(100, 100);
    meshesBuilt = 0;
    // The setter takes no app state, so the builder outlasts app_; TearDown has to reset it or
    // later tests would still call the counter.
    setToolpathMeshBuilder(countingBuilder);
  }
  void TearDown() override {
    releaseToolpathMeshCache(*app_);
    setToolpathMeshBuilder(nullptr);
  }
  AppStateRef app_;
};

// The other side is viewed only while a shown stock has a flip ahead of it: flipIndex 5 and not
// yet flipped turns side 0 into 1 and side 1 into 0. Once flipped, or with flipIndex -1, the
// active side itself is viewed.
TEST_F(View3DOpsTest, ThePreviewShowsTheOtherSideUntilItTurnsTheStockOver) {
  app_->doc->activeSide = 0;
  EXPECT_EQ(viewedSide(*app_), 0);
  auto sim = std::make_shared<StockSimObject>();
  sim->flipIndex = 5;
  app_->simulation.stock = sim;
  app_->simulation.shown = true;
  EXPECT_EQ(viewedSide(*app_), 1);
  sim->flipped = true;
  EXPECT_EQ(viewedSide(*app_), 0);
  sim->flipped = false;
  app_->doc->activeSide = 1;
  EXPECT_EQ(viewedSide(*app_), 0);
  sim->flipIndex = -1;
  EXPECT_EQ(viewedSide(*app_), 1);
}

TEST_F(View3DOpsTest, TabHeightsStayInTheStockOnTenthsAndAtLeastTwoTenthsThick) {
  JobSetup job = app_->doc->job;
  const double top = stockTopZ(job), bottom = stockBottomZ(job);
  app_->doc->modelTabs.resize(1);
  ModelTab& tab = app_->doc->modelTabs[0];
  struct Case {
    double z1, z2;
    double thickness, top;
  } cases[] = {
      {bottom + 3.04, bottom + 5.13, 2.1, top - bottom - 5.13},  // rounded to 0.1 mm
      {top - 1, top + 7, 1.0, 0.0},                              // cut at the stock top
      {top - 2, top - 2.05, 0.2, 2.0},                           // at least 0.2 mm
      {bottom - 4, bottom + 1, 1.0, top - bottom - 1},           // cut at the bottom
  };
  // With 18 mm of stock the first case spans 2.09 mm, stored as 2.1, and its top lies 12.87 mm
  // down, stored as 12.9. The third case passes its heights in reverse order; the higher one still
  // becomes the tab's top.
  for (const Case& c : cases) {
    setModelTabZ(*app_, 0, 0, c.z1, c.z2);
    EXPECT_NEAR(tab.thickness, c.thickness, 1e-9) << c.z1 << " " << c.z2;
    EXPECT_NEAR(tab.top, std::round(c.top * 10) / 10, 1e-9) << c.z1 << " " << c.z2;
    EXPECT_TRUE(tab.hasTop);
  }
  // The bottom side of a two-sided job measures the top from the bottom face.
  job.doubleSided = true;
  test::setCommandJob(*app_, job);
  setModelTabZ(*app_, 0, 1, bottom + 2.26, bottom + 6);
  EXPECT_NEAR(tab.top, 2.3, 1e-9);
  // Dragging the top handle below the bottom leaves the tab 0.2 mm thick.
  app_->componentSelection.tabHandle = 8;
  app_->tabHeightDrag = {top - 6, top - 2};
  // Handle 8 moves the upper edge from top - 2 to top - 12, below the lower edge at top - 6, so
  // the minimum thickness applies.
  dragModelTabHeight(*app_, 0, -10);
  EXPECT_NEAR(tab.thickness, 0.2, 1e-9);
  app_->componentSelection.tabHandle = 9;
  // Handle 9 moves the lower edge, measured from the heights in tabHeightDrag and not from the tab
  // as the last drag left it: 4 - 1.53 = 2.47, stored as 2.5.
  dragModelTabHeight(*app_, 0, 1.53);
  EXPECT_NEAR(tab.thickness, 2.5, 1e-9);
  setModelTabZ(*app_, 3, 0, 0, 1);  // no such tab: nothing
  EXPECT_EQ(app_->doc->modelTabs.size(), 1u);
}

TEST_F(View3DOpsTest, ALiveMoveRecomposesOnlyWhatMovedAndAStillFrameNothing) {
  syncRelief(*app_);
  Relief& relief = *app_->relief;
  const ComponentRef c = test::commandLeaf(relief, 10, 10, 4, 4);
  refreshRelief(relief);
  app_->pointer.componentDragStarts = {{c->id, 10, 10}};
  const std::int64_t generation = relief.generation;
  moveComponentsLive(*app_, 0, 0);
  EXPECT_FALSE(app_->reliefHighlight.dirtyRect.valid);
  EXPECT_EQ(relief.generation, generation);
  moveComponentsLive(*app_, 3, -2);
  EXPECT_EQ(c->cellX, 13);
  EXPECT_EQ(c->cellY, 8);
  const DirtyCellRect& r = app_->reliefHighlight.dirtyRect;
  ASSERT_TRUE(r.valid);
  // The rectangle covers the old cells (10..13 both ways) and the new ones (x 13..16, y 8..11),
  // both ends included.
  EXPECT_EQ(r.x0, 10);
  EXPECT_EQ(r.y0, 8);
  EXPECT_EQ(r.x1, 16);
  EXPECT_EQ(r.y1, 13);
  // Cell (15, 9) is covered only after the move and (10, 12) only before it, so the pair shows
  // both the drawing and the clearing.
  EXPECT_GT(relief.composed->data[static_cast<std::size_t>(9 * relief.width + 15)], 0);
  EXPECT_EQ(relief.composed->data[static_cast<std::size_t>(12 * relief.width + 10)], 0);
  app_->reliefHighlight.dirtyRect.valid = false;
  // Offsets count from componentDragStarts, not from the last call, so repeating one must leave
  // the relief alone.
  moveComponentsLive(*app_, 3, -2);
  EXPECT_FALSE(app_->reliefHighlight.dirtyRect.valid) << "the same offset again moves nothing";
}

TEST_F(View3DOpsTest, AToolpathOutsideTheDocumentHasItsMeshBuiltOnceAndFreedWithIt) {
  auto kept = std::make_shared<Toolpath>();
  auto dropped = std::make_shared<Toolpath>();
  const std::shared_ptr<SweptToolMesh> mesh = toolpathMeshFor(*app_, kept);
  EXPECT_EQ(toolpathMeshFor(*app_, kept), mesh);
  EXPECT_EQ(meshesBuilt, 1);
  // Held weakly, so that the test itself does not keep the mesh alive.
  std::weak_ptr<SweptToolMesh> droppedMesh = toolpathMeshFor(*app_, dropped);
  EXPECT_EQ(cachedToolpathMeshes(*app_), 2u);
  dropped.reset();
  EXPECT_EQ(toolpathMeshFor(*app_, kept), mesh);
  EXPECT_TRUE(droppedMesh.expired()) << "the mesh goes with its toolpath";
  EXPECT_EQ(cachedToolpathMeshes(*app_), 1u);
  // A document toolpath takes the document's mesh list, never the cache.
  app_->doc->toolpaths.push_back(kept);
  auto own = std::make_shared<SweptToolMesh>();
  app_->command.toolpathMeshes = {own};
  EXPECT_EQ(toolpathMeshFor(*app_, kept), own);
  app_->command.toolpathMeshes.clear();
  // An empty mesh list gives null: nothing is built for a document toolpath here, and the mesh
  // cached for it earlier is not used either.
  EXPECT_EQ(toolpathMeshFor(*app_, kept), nullptr);
  EXPECT_EQ(meshesBuilt, 2);
}

}  // namespace
}  // namespace torlen
