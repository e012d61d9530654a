#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "commands/calc/calc.h"
#include "commands/toolpaths/calc_scene.h"
#include "commands/workers_phase.h"
#include "gpu/gl/gl_fixture.h"

namespace torlen {
namespace {

// The rest stock is drawn for real on the test's OpenGL context, a batch per frame.
class CalcStartTest : public test::GlTest {};

// A pocket with a 6 mm mill, then a rest pocket with a 3 mm one over the same square, on a
// 768-cell simulation.
struct RestPair : test::CalcScene {
  ToolpathPtr pocket, rest;
  RestPair() {
    app = test::commandApp(100, 80, rsLow);
    ToolPtr mill = newTool("End mill", tkEndMill, 6);
    mill->id = 1;
    ToolPtr small = newTool("Small mill", tkEndMill, 3);
    small->id = 2;
    app->tools = {mill, small};
    app->toolpathForm = startingToolpathParams();
    app->toolpathForm.keepTabs = false;
    app->toolpathForm.pocket.cutDepth = 2;
    square = addSquare({20, 20}, 40, 30);
    pocket = addStoredToolpath(square, fmPocket, "Pocket 1");
    rest = addStoredToolpath(square, fmPocket, "Rest 1", true, 1);
  }
};

TEST_F(CalcStartTest, RecalculateAllChainsTheRestPocket) {
  RestPair scene;
  AppState& app = *scene.app;
  ASSERT_TRUE(recalculateToolpaths(app, false, false, {}));
  EXPECT_EQ(app.calcQueue.calcLabel, "2 toolpath(s)");
  std::vector<std::string> labels = {app.calcQueue.calcLabel};
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(240);
  while (app.calcQueue.calcRunning && std::chrono::steady_clock::now() < until) {
    scene.clock += 0.05;
    pollWorkers(app, scene.clock);
    if (labels.back() != app.calcQueue.calcLabel) labels.push_back(app.calcQueue.calcLabel);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_FALSE(app.calcQueue.calcRunning);
  EXPECT_EQ(labels, (std::vector<std::string>{"2 toolpath(s)", "1 toolpath(s) after it"}));
  ASSERT_EQ(app.doc->toolpaths.size(), 2u);
  const ToolpathPtr pocket = app.doc->toolpaths[0];
  const ToolpathPtr rest = app.doc->toolpaths[1];
  EXPECT_EQ(pocket->id, scene.pocket->id);
  EXPECT_EQ(rest->id, scene.rest->id);
  ASSERT_FALSE(pocket->moves.empty());
  ASSERT_TRUE(rest->rested);
  EXPECT_EQ(rest->dependencyHash, stockKeyBefore(app, *rest));

  // The same calculation on the spot gives the same moves.
  const OpSettings settings = toolpathOpParams(app, *rest);
  ASSERT_TRUE(settings.valid);
  CalcJob job;
  prepareCalcJobNow(app, settings.kind, settings.params, settings.sourceIds, rest->id, job);
  std::vector<ToolpathPtr> direct = runJobOperation(job);
  runCalcJob(job, direct);
  ASSERT_EQ(direct.size(), 1u);
  EXPECT_EQ(direct[0]->moves, rest->moves);

  // The pocket recalculated to the same stock leaves the rest pocket alone.
  EXPECT_FALSE(calculateAfter(app, {pocket->id}));
  EXPECT_FALSE(app.calcQueue.calcRunning);
}

// The rest pocket's stock: more moves than one frame's first batch draws.
void giveManyMoves(Toolpath& pocket) {
  pocket.tool = newTool("End mill", tkEndMill, 6);
  pocket.moves = {Move{mkRapid, 30, 30, 5}};
  for (int i = 0; i < 6000; ++i)
    pocket.moves.push_back(Move{mkFeed, 25.0 + (i % 2) * 30, 25 + i * 0.004, -2});
  touchToolpathMoves(pocket);
}

TEST_F(CalcStartTest, PrePassSpreadsOverFrames) {
  RestPair scene;
  AppState& app = *scene.app;
  giveManyMoves(*scene.pocket);
  ASSERT_TRUE(recalculateToolpaths(app, false, false, {scene.rest->id}));
  EXPECT_EQ(app.calcQueue.calcLabel, "1 toolpath(s)");
  // Frames a millisecond apart, as long as the GPU takes to report its timings.
  int prePassFrames = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  for (; calcPrePassPending(app) && std::chrono::steady_clock::now() < until; ++prePassFrames) {
    scene.clock += 0.05;
    pollWorkers(app, scene.clock);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_GE(prePassFrames, 1);
  EXPECT_FALSE(calcPrePassPending(app));
  ASSERT_TRUE(scene.runCalcFrames());
  const OpSettings settings = toolpathOpParams(app, *scene.rest);
  CalcJob job;
  prepareCalcJobNow(app, settings.kind, settings.params, settings.sourceIds, scene.rest->id, job);
  std::vector<ToolpathPtr> direct = runJobOperation(job);
  runCalcJob(job, direct);
  ASSERT_EQ(direct.size(), 1u);
  EXPECT_EQ(direct[0]->moves, app.doc->toolpaths[1]->moves);

  // Moves nothing can draw (an earlier toolpath without a tool) do not hold the pre-pass.
  scene.pocket->tool = nullptr;
  touchToolpathMoves(*scene.pocket);
  ASSERT_TRUE(recalculateToolpaths(app, false, false, {scene.rest->id}));
  ASSERT_TRUE(scene.runCalcFrames(60));
}

TEST_F(CalcStartTest, StopDuringThePrePassDropsTheSimulation) {
  RestPair scene;
  AppState& app = *scene.app;
  giveManyMoves(*scene.pocket);
  const std::vector<Move> before = scene.rest->moves;
  ASSERT_TRUE(recalculateToolpaths(app, false, false, {scene.rest->id}));
  ASSERT_TRUE(calcPrePassPending(app));
  app.calcQueue.calcReason = "cancelled";
  stopCalcJob(app, 0);
  scene.clock += 0.05;
  pollWorkers(app, scene.clock);
  EXPECT_FALSE(calcPrePassPending(app));  // handed over at once, the stopped job skipped
  ASSERT_TRUE(scene.runCalcFrames());
  EXPECT_EQ(app.statusMessage, "Calculation cancelled: Rest 1");
  EXPECT_EQ(scene.rest->moves, before);
}

TEST_F(CalcStartTest, StockThatCannotBeSimulatedFailsItsJobOnce) {
  RestPair scene;
  AppState& app = *scene.app;
  giveManyMoves(*scene.pocket);
  const std::vector<Move> before = scene.rest->moves;
  const OpSettings settings = toolpathOpParams(app, *scene.rest);
  std::vector<CalcJob> jobs(1);
  std::vector<RestSimSetup> setups(1);
  prepareCalcJob(app, settings.kind, settings.params, settings.sourceIds, scene.rest->id, setups[0],
                 jobs[0]);
  ASSERT_TRUE(setups[0].needsSim);
  setups[0].cells = 1 << 20;  // a grid wider than any texture the GPU takes
  CalcOp op;
  op.kind = settings.kind;
  op.params = settings.params;
  op.toolpathId = scene.rest->id;
  op.stockKey = jobs[0].stockKey;
  ASSERT_TRUE(
      startCalculation(app, std::move(jobs), std::move(setups), {op}, "1 toolpath(s)", false));
  ASSERT_TRUE(scene.runCalcFrames(60));
  EXPECT_EQ(app.statusMessage.rfind("Toolpath failed: the stock left by earlier toolpaths could "
                                    "not be simulated (",
                                    0),
            0u)
      << app.statusMessage;
  EXPECT_EQ(scene.rest->moves, before);
  EXPECT_FALSE(calcPrePassPending(app));
}

}  // namespace
}  // namespace torlen
