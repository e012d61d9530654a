/*
 * Runs the reach check through its commands: scheduleReachCheck picks a toolpath and starts
 * simulating the stock left before it, pollReachCheck is called until the pending check is gone,
 * and the result ends up in the toolpath's shankCheck. That result is compared with
 * analyseToolReach run directly on the same stock. The key stored with it stands for the inputs,
 * so a new check starts only once they change. The simulation needs GL textures, hence the GL
 * fixture.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "commands/calc/calc.h"
#include "commands/command_fixtures.h"
#include "commands/toolpaths/toolpath_commands_steps.h"
#include "document/stock.h"
#include "gpu/gl/gl_fixture.h"
#include "tools/tool.h"

namespace torlen {
namespace {

using test::commandApp;

class ReachCheckTest : public test::GlTest {};

ToolPtr reachCheckTool() {
  ToolPtr tool = newTool("End mill", tkEndMill, 6);
  tool->fluteLength = 15;
  tool->shankDiameter = 6;
  return tool;
}

// A 100 x 60 x 30 mm job simulated at 768 cells: a pocket clearing [10, 90] x [10, 50] 12 mm
// deep (within the tool's reach), then a slot 20 mm deep along its middle.
struct ReachRestScene {
  AppStateRef app = commandApp(100, 60, rsLow, 30);
  ToolpathPtr pocket = newToolpath("Pocket", "Pocket", reachCheckTool());
  ToolpathPtr slot = newToolpath("Slot", "Profile", reachCheckTool());

  ReachRestScene() {
    pocket->id = 1;
    // The tool centre keeps 3 mm, the cutter's radius, inside the pocket: x from 13 to 87 clears
    // 10 to 90.
    pocket->moves.push_back({mkRapid, 13, 13, 5});
    bool forward = true;
    // Rows 2 mm apart overlap under the 6 mm cutter and leave no ridges. The small margin keeps
    // the last row at y = 47.
    for (double y = 13; y <= 47 + 1e-9; y += 2) {
      pocket->moves.push_back({mkFeed, forward ? 13.0 : 87.0, y, -12});
      pocket->moves.push_back({mkFeed, forward ? 87.0 : 13.0, y, -12});
      forward = !forward;
    }
    // The 18 rows alternate in direction, so the last one ends at x = 13 and this move lifts
    // straight up.
    pocket->moves.push_back({mkRapid, 13, 47, 5});
    // At 20 mm deep the 15 mm flutes end at z = -5: below the uncut top, where the shank would
    // rub, but above the pocket floor at -12.
    slot->id = 2;
    slot->moves = {
        {mkRapid, 30, 30, 5}, {mkPlunge, 30, 30, -20}, {mkFeed, 70, 30, -20}, {mkRapid, 70, 30, 5}};
    app->doc->toolpaths = {pocket, slot};
  }

  // Polls as the running program would; the time limit turns a check that never finishes into a
  // failure instead of a hang.
  bool pollUntilStored() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < until) {
      pollReachCheck(*app);
      if (!app->command.reachCheck) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
};

TEST_F(ReachCheckTest, TheCheckSeesTheStockTheToolpathsBeforeItLeave) {
  ReachRestScene scene;
  AppState& app = *scene.app;
  scheduleReachCheck(app);
  ASSERT_TRUE(app.command.reachCheck);
  EXPECT_EQ(app.command.reachCheck->toolpath, scene.slot);
  EXPECT_TRUE(app.command.reachCheck->restSim);
  // Copied now because the pending check is gone once its result is stored.
  const std::int64_t key = app.command.reachCheck->key;
  ASSERT_TRUE(scene.pollUntilStored());
  EXPECT_EQ(scene.slot->shankCheck.key, key);

  const JobSetup& job = app.doc->job;
  const HeightGridRef rest = runRestSim(makeRestSimSetup(app, {scene.pocket}, 0, false, 0));
  ASSERT_TRUE(rest);
  ReachResult direct, uncut;
  analyseToolReach(*scene.slot, rest, stockTopZ(job), stockRect(job), direct);
  analyseToolReach(*scene.slot, nullptr, stockTopZ(job), stockRect(job), uncut);
  const ShankCheck& stored = scene.slot->shankCheck;
  EXPECT_EQ(stored.rubCount, direct.rubCount);
  EXPECT_EQ(stored.worstDepth, direct.worstDepth);
  EXPECT_EQ(stored.x, direct.x);
  EXPECT_EQ(stored.y, direct.y);
  EXPECT_EQ(stored.z, direct.z);
  EXPECT_EQ(stored.rubCount, 0) << "the pocket cleared the walls";
  // With no grid the block counts as uncut and the slot does rub, so the zero above is owed to the
  // pocket.
  EXPECT_GT(uncut.rubCount, 0);

  // Only the final lift is removed, which cuts nothing; changed moves alone are enough to ask for
  // a new check.
  scene.pocket->moves.pop_back();
  touchToolpathMoves(*scene.pocket);
  scheduleReachCheck(app);
  EXPECT_TRUE(app.command.reachCheck) << "the toolpath before it changed";
}

TEST_F(ReachCheckTest, ARestSimulationThatFailsStoresAClearResultOnce) {
  ReachRestScene scene;
  AppState& app = *scene.app;
  // At 2048 cells the stock's textures are large enough for the budget to refuse them.
  JobSetup job = app.doc->job;
  job.resolution = rsHigh;
  test::setCommandJob(app, job);
  {
    // The limits are remembered once read, so they are forgotten here to take in the budget set
    // below, and again after the block to drop it.
    gl::forgetGlTextureLimits();
    // Whole megabytes in use plus one leaves at most 1 MB free: with 10.4 MB in use the budget is
    // 11.
    test::ScopedEnv budget("TORLEN_GL_MEMORY_MB",
                           std::to_string(gl::glTextureTotal() / 1048576 + 1));
    scheduleReachCheck(app);
  }
  gl::forgetGlTextureLimits();
  EXPECT_FALSE(app.command.reachCheck);
  // A key other than 0 marks the failed run as done, which is why the next schedule call starts
  // nothing.
  EXPECT_NE(scene.slot->shankCheck.key, 0);
  EXPECT_EQ(scene.slot->shankCheck.rubCount, 0);
  scheduleReachCheck(app);
  EXPECT_FALSE(app.command.reachCheck) << "not tried again while the inputs stay";
}

}  // namespace
}  // namespace torlen
