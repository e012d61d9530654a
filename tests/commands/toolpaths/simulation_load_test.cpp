// The cutting simulation drawn for real with Mesa's software OpenGL; the rest simulation of the
// same toolpaths is the reference for the stock left by both sides.
#include <gtest/gtest.h>

#include "commands/calc/calc.h"
#include "commands/command_fixtures.h"
#include "commands/toolpaths/calc_scene.h"
#include "commands/toolpaths/toolpath_commands.h"
#include "document/material.h"
#include "gpu/gl/gl_fixture.h"
#include "simulation/stock/readback.h"
#include "simulation/stock/sim_time.h"
#include "simulation/stock/stock_sim.h"

namespace torlen {
namespace {

class SimulationLoadTest : public test::GlTest {};

// A pass at depth z along y from x0 to x1 with a 6 mm mill whose library id is toolId (-1: no
// tool), starting and ending at the safe height.
ToolpathPtr simPass(std::int64_t id, std::int64_t toolId, double x0, double x1, double y,
                    double z) {
  ToolPtr tool;
  if (toolId >= 0) {
    tool = newTool("Mill", tkEndMill, 6);
    tool->id = toolId;
  }
  ToolpathPtr tp = newToolpath("Pass " + std::to_string(id), "Profile", tool);
  tp->id = id;
  tp->safeZ = 5;
  tp->homeX = 0;
  tp->homeY = 0;
  tp->homeZ = 15;
  tp->moves = {{mkRapid, x0, y, 5}, {mkFeed, x0, y, z}, {mkFeed, x1, y, z}, {mkRapid, x1, y, 5}};
  return tp;
}

AppStateRef simApp(bool twoSided) {
  AppStateRef app = test::commandApp(60, 40);
  app->settings.simResolution = 768;
  JobSetup job = app->doc->job;
  job.doubleSided = twoSided;
  test::setCommandJob(*app, job);
  return app;
}

// The end of the last segment the group holds.
Vec3 simGroupEnd(const StockSimObject& sim, std::size_t g) {
  const SimToolGroup& group = sim.groups[g];
  return segmentEnd(sim, group.start + group.count - 1);
}

void expectSimPoint(const Vec3& p, double x, double y, double z, const char* what) {
  EXPECT_NEAR(p.x, x, 1e-6) << what;
  EXPECT_NEAR(p.y, y, 1e-6) << what;
  EXPECT_NEAR(p.z, z, 1e-6) << what;
}

TEST_F(SimulationLoadTest, WhatIsQueuedAndWhereTheToolIs) {
  AppStateRef app = simApp(false);
  app->doc->toolpaths = {simPass(1, 5, 10, 30, 10, -1), simPass(2, 5, 10, 30, 20, -1)};
  app->doc->toolpaths[1]->visible = false;

  // Nothing selected.
  loadSimulation(*app, 1, false);
  ASSERT_TRUE(app->simulation.stock);
  EXPECT_EQ(simMoveCount(*app->simulation.stock), 0);
  EXPECT_TRUE(app->simulation.ids.empty());
  expectSimPoint(simToolPosition(*app), 0, 0, 0, "empty queue");
  EXPECT_TRUE(app->simulation.loaded);

  loadSimulation(*app, 0, false);
  EXPECT_EQ(app->simulation.ids, std::vector<std::int64_t>{1});
  loadSimulation(*app, 2, false);
  EXPECT_EQ(app->simulation.ids, (std::vector<std::int64_t>{1, 2}));
  StockSimObject& sim = *app->simulation.stock;
  EXPECT_EQ(std::max(sim.cols, sim.rows), 768);
  // Before any move is drawn the tool stands at the start of the first, then at the end of the
  // last drawn one.
  expectSimPoint(simToolPosition(*app), 0, 0, 15, "before drawing");
  advanceStockSim(sim, -1);
  const Vec3 last = segmentEnd(sim, simMoveCount(sim) - 1);
  expectSimPoint(simToolPosition(*app), last.x, last.y, last.z, "all drawn");

  // The second pass with the same tool follows on from the first; with another tool between them
  // the first goes home before the next starts.
  ASSERT_EQ(sim.groups.size(), 2u);
  expectSimPoint(simGroupEnd(sim, 0), 30, 10, 5, "same tool: no way home between");
  app->doc->toolpaths.insert(app->doc->toolpaths.begin() + 1, simPass(3, -1, 40, 50, 30, -1));
  loadSimulation(*app, 2, false);
  ASSERT_EQ(sim.groups.size(), 3u);
  expectSimPoint(simGroupEnd(sim, 0), 0, 0, 15, "a tool-less pass between: home first");
  expectSimPoint(simGroupEnd(sim, 1), 0, 0, 15, "then home again");

  openSimulation(*app);
  EXPECT_EQ(app->view.activeView, 1);
  EXPECT_TRUE(app->simulation.shown);
  EXPECT_TRUE(app->simulation.playing);
}

TEST_F(SimulationLoadTest, TheBlockFollowsTheJob) {
  AppStateRef app = simApp(false);
  app->settings.simResolution = 1000;  // not a preset: the nearest one
  app->doc->toolpaths = {simPass(1, 5, 10, 30, 10, -1)};
  loadSimulation(*app, 0, false);
  const StockSim first = app->simulation.stock;
  EXPECT_EQ(std::max(first->cols, first->rows), 768);
  advanceStockSim(*first, -1);

  // Another material on the sheet: the same block, uncut, in its skin.
  const std::uint8_t skin = first->skin == 0 ? 1 : 0;
  app->doc->sheets = {Sheet{}};
  app->doc->sheets[0].skin = std::string(skinChoices()[skin]);
  EXPECT_EQ(ensureStockSim(*app), first);
  EXPECT_EQ(first->skin, skin);
  EXPECT_EQ(first->drawnCount, 0);
  EXPECT_EQ(simMoveCount(*first), 0);

  // Less than half a cell wider keeps it; a cell wider makes a new one.
  JobSetup job = app->doc->job;
  job.width += 0.3 * first->cell;
  test::setCommandJob(*app, job);
  EXPECT_EQ(ensureStockSim(*app), first);
  job.width += first->cell;
  test::setCommandJob(*app, job);
  app->simulation.loaded = true;
  EXPECT_NE(ensureStockSim(*app), first);
  EXPECT_FALSE(app->simulation.loaded);
}

TEST_F(SimulationLoadTest, BothSidesLeaveTheStockOfTheRestSimulation) {
  AppStateRef app = simApp(true);
  // The other side has no toolpaths: no turn.
  app->doc->toolpaths = {simPass(1, 5, 10, 30, 10, -1)};
  loadSimulation(*app, 0, false);
  EXPECT_EQ(app->simulation.stock->flipIndex, -1);

  const ToolpathPtr under = simPass(2, 7, 15, 45, 25, -3);
  under->side = 1;
  app->doc->toolpaths.push_back(under);
  loadSimulation(*app, 0, false);
  StockSimObject& sim = *app->simulation.stock;
  EXPECT_GT(sim.flipIndex, 0);
  EXPECT_EQ(app->simulation.ids, (std::vector<std::int64_t>{2, 1}));
  advanceStockSim(sim, -1);
  const std::vector<float> heights = readSimHeights(sim);

  const RestSimSetup setup = makeRestSimSetup(*app, {under, app->doc->toolpaths[0]}, 1, false, 768);
  const HeightGridRef rest = runRestSim(setup);
  ASSERT_TRUE(rest);
  ASSERT_EQ(rest->data.size(), heights.size());
  std::size_t differ = 0, cut = 0;
  for (std::size_t i = 0; i < heights.size(); ++i) {
    differ += heights[i] != rest->data[i];
    cut += heights[i] < 0;
  }
  EXPECT_EQ(differ, 0u);
  EXPECT_GT(cut, 0u);

  // The snapshot of the top side for a bottom-side job: bottom face up.
  app->doc->activeSide = 1;
  const StockSnapshot snap = topSideStockSnapshot(*app, 0);
  EXPECT_EQ(snap.width, sim.cols);
  EXPECT_EQ(snap.heights.size(), static_cast<std::size_t>(snap.width * snap.height));
  EXPECT_EQ(snap.colours.size(), snap.heights.size() * 4);
  EXPECT_EQ(snap.underside.size(), snap.heights.size());
  app->doc->toolpaths = {under};
  EXPECT_EQ(topSideStockSnapshot(*app, 0).width, 0);
}

// With "Open the Preview after calculating" on, every Calculate shows its own toolpath: the
// block holds the cuts of the toolpaths before it, as a fresh rest simulation of those leaves
// it, and playing the queue out adds the new toolpath's cut.
TEST_F(SimulationLoadTest, EachCalculateOpensThePreviewOnItsToolpath) {
  test::CalcScene scene;
  AppState& app = *scene.app;
  app.settings.previewAfterCalc = true;
  app.settings.simResolution = 768;
  const auto calculate = [&](FeatureKey panel, FormKind kind, const std::string& name,
                             const DocObjectPtr& source) {
    selectByIds(*app.doc, std::vector<std::int64_t>{source->id});
    app.toolpathForm.name = name;
    app.dock.activeFeature = panel;
    app.toolpathForm.toolpathId = 0;
    EXPECT_TRUE(calculateFromForm(app, kind)) << app.statusMessage;
    EXPECT_TRUE(scene.runCalcFrames());
    EXPECT_EQ(app.dock.activeFeature, fkPreview) << app.statusMessage;
    return app.doc->toolpaths.back();
  };
  const auto restHeights = [&](const std::vector<ToolpathPtr>& toolpaths) {
    const HeightGridRef rest = runRestSim(makeRestSimSetup(app, toolpaths, 0, false, 768));
    return rest ? rest->data : std::vector<float>{};
  };
  const auto differing = [](const std::vector<float>& a, const std::vector<float>& b) {
    std::size_t n = a.size() == b.size() ? 0 : std::max(a.size(), b.size());
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) n += a[i] != b[i];
    return n;
  };

  const ToolpathPtr pocket = calculate(fkPocket, fmPocket, "Pocket 1", scene.square);
  const DocObjectPtr outer = scene.addSquare({10, 10}, 60, 50);
  app.toolpathForm.profile.cutDepth = 5;
  const ToolpathPtr profile = calculate(fkProfile, fmProfile, "Profile 2", outer);
  SimulationState& sim = app.simulation;
  ASSERT_TRUE(sim.stock);
  EXPECT_EQ(sim.ids, (std::vector<std::int64_t>{pocket->id, profile->id}));
  EXPECT_EQ(app.command.selectedToolpathId, profile->id);
  EXPECT_TRUE(sim.loaded && sim.playing);
  EXPECT_EQ(sim.stock->drawnCount, firstSegmentOfToolpath(*sim.stock, 1));
  const std::vector<float> before = restHeights({pocket});
  ASSERT_FALSE(before.empty());
  EXPECT_EQ(differing(readSimHeights(*sim.stock), before), 0u);

  advanceStockSim(*sim.stock, -1);
  const std::vector<float> after = restHeights({pocket, profile});
  EXPECT_GT(differing(after, before), 0u);
  EXPECT_EQ(differing(readSimHeights(*sim.stock), after), 0u);
}

TEST_F(SimulationLoadTest, ASideChangeTurnsTheShownBlockOver) {
  AppStateRef app = simApp(true);
  const ToolpathPtr under = simPass(2, 7, 15, 45, 25, -3);
  under->side = 1;
  app->doc->toolpaths = {simPass(1, 5, 10, 30, 10, -1), under};
  openSimulation(*app);
  StockSimObject& sim = *app->simulation.stock;
  advanceStockSim(sim, -1);
  EXPECT_TRUE(sim.flipped);

  app->doc->activeSide = 1;
  resimulateSide(*app);
  EXPECT_EQ(app->simulation.ids, (std::vector<std::int64_t>{1, 2}));
  EXPECT_TRUE(isSimDone(sim));
  EXPECT_TRUE(sim.flipped);
  EXPECT_FALSE(app->simulation.playing);
  EXPECT_TRUE(app->simulation.loaded);
}

}  // namespace
}  // namespace torlen
