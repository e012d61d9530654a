/*
 * Exercises the preview controls: starting, changing the resolution, resetting, and the automatic
 * toolpath colours. The tests call the command functions on an AppState and read back the
 * simulation, view and document state they leave; the reset test also cuts the stock and reads its
 * heights. Speed and resolution are tied together, as a finer grid has more cells to cut for the
 * same move.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "commands/calc/calc.h"
#include "commands/calc/calc_status.h"
#include "commands/command_fixtures.h"
#include "commands/toolpaths/toolpath_commands.h"
#include "document/change_counters.h"
#include "gpu/gl/gl_fixture.h"
#include "simulation/stock/readback.h"
#include "simulation/stock/stock_sim.h"

namespace torlen {
namespace {

// The preview simulation is made for real on the test's OpenGL context.
class PreviewControlsTest : public test::GlTest {};

// The expected speeds are 2000 up to 1536 cells and then fall with the square of the resolution:
// 2000 x (1536 / 2048) squared = 1125, and the 281.25 for 4096 becomes 281. Zero and negative
// settings give 2000, and the largest integer stops at 1.
TEST_F(PreviewControlsTest, StartSpeedSuitsTheResolution) {
  struct Case {
    std::int64_t cells;
    double speed;
  };
  const std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  for (const Case& c : std::vector<Case>{{768, 2000},
                                         {1536, 2000},
                                         {2048, 1125},
                                         {4096, 281},
                                         {0, 2000},
                                         {-5, 2000},
                                         {kMax, 1}}) {
    AppStateRef app = test::commandApp(100, 80);
    app->settings.simResolution = c.cells;
    app->simulation.speed = 0;  // not set yet
    startPreview(*app, 2);
    EXPECT_EQ(app->simulation.speed, c.speed) << c.cells;
    EXPECT_TRUE(app->simulation.playing);
    EXPECT_EQ(app->view.activeView, 1);
  }
}

TEST_F(PreviewControlsTest, ResolutionKeepsThePace) {
  AppStateRef app = test::commandApp(100, 80);
  SimulationState& sim = app->simulation;
  app->settings.simResolution = 1536;
  startPreview(*app, 2);
  ASSERT_TRUE(sim.stock);
  sim.speed = 2000;
  sim.playing = true;
  sim.cursor = 12;
  sim.notice = "memory";
  // The same square law applies to the speed in use: 2000 x (1536 / 4096) squared gives 281. The
  // stock made at the old resolution is dropped, and with it go the playing state, the cursor and
  // the notice.
  setPreviewResolution(*app, 4096);
  EXPECT_EQ(sim.speed, 281);
  EXPECT_TRUE(sim.speedScaled);
  EXPECT_EQ(app->settings.simResolution, 4096);
  EXPECT_TRUE(app->settings.simResolutionChosen);
  EXPECT_FALSE(sim.playing);
  EXPECT_EQ(sim.cursor, -1);
  EXPECT_TRUE(sim.notice.empty());
  EXPECT_FALSE(sim.stock);

  // Settings far from the presets neither overflow nor leave the range.
  app->settings.simResolution = 1;
  // The squared ratio of these two resolutions is far beyond a 64-bit integer, so the result has
  // to be held between 1 and 1e9.
  sim.speed = 1e9;
  setPreviewResolution(*app, std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(sim.speed, 1);
  app->settings.simResolution = std::numeric_limits<std::int64_t>::max();
  sim.speed = 2000;
  setPreviewResolution(*app, 1);
  EXPECT_EQ(sim.speed, 1e9);
}

TEST_F(PreviewControlsTest, ToolpathColours) {
  AppStateRef app = test::commandApp(100, 80);
  std::vector<ToolpathPtr> list;
  for (int i = 0; i < 9; ++i) {
    list.push_back(newToolpath("T", "Profile", nullptr));
    app->doc->toolpaths.push_back(list.back());
  }
  EXPECT_EQ(automaticToolpathColour(*app, *list[0]), toolpathPalette[0]);
  // Places count round the palette: place 8 is back at the first colour, and a toolpath outside
  // the list of nine counts as place 9, hence entry 1 below.
  EXPECT_EQ(automaticToolpathColour(*app, *list[8]), toolpathPalette[0]);
  EXPECT_EQ(automaticToolpathColour(*app, *list[3]), toolpathPalette[3]);
  // One not in the list takes the colour of the next place.
  const ToolpathPtr next = newToolpath("N", "Profile", nullptr);
  EXPECT_EQ(automaticToolpathColour(*app, *next), toolpathPalette[1]);

  app->doc->changed = false;
  // Setting the colour a toolpath already has, without marking it as chosen, must not make the
  // document count as changed.
  setToolpathColour(*app, *list[2], list[2]->color, false);
  EXPECT_FALSE(app->doc->changed);
  const std::int64_t objects = objectsCounter(*app->doc);
  setToolpathColour(*app, *list[2], {1, 0, 0}, true);
  EXPECT_TRUE(app->doc->changed);
  // The design is untouched, so a shown simulation stays.
  EXPECT_EQ(objectsCounter(*app->doc), objects);
  EXPECT_TRUE(list[2]->colorSet);
  EXPECT_EQ(list[2]->color, (std::array<float, 3>{1, 0, 0}));
}

TEST_F(PreviewControlsTest, ResetLeavesTheStockUncutAndNothingQueued) {
  AppStateRef app = test::commandApp(100, 80);
  ToolpathPtr cut = newToolpath("Cut", "Profile", newTool("End mill", tkEndMill, 6));
  cut->moves = {
      {mkRapid, 20, 40, 5}, {mkFeed, 20, 40, -3}, {mkFeed, 80, 40, -3}, {mkRapid, 80, 40, 5}};
  app->doc->toolpaths.push_back(cut);
  startPreview(*app, 2);
  SimulationState& sim = app->simulation;
  ASSERT_TRUE(sim.stock);
  StockSimObject& stock = *sim.stock;
  ASSERT_GT(simMoveCount(stock), 0);
  // Runs the whole cut so that there is something to reset; the 2.9 below leaves 0.1 mm of
  // tolerance on the 3 mm groove.
  advanceStockSim(stock, simMoveCount(stock));
  const std::vector<float> cutHeights = readSimHeights(stock);
  ASSERT_LT(*std::min_element(cutHeights.begin(), cutHeights.end()), stock.zTop - 2.9);
  app->view3D.simRunToEnd = app->view3D.simSeekRequest = true;

  resetPreview(*app);
  // The reset keeps the same stock object, and the checks that follow depend on it through the
  // reference taken above.
  EXPECT_EQ(sim.stock.get(), &stock);
  EXPECT_EQ(simMoveCount(stock), 0);
  const std::vector<float> heights = readSimHeights(stock);
  EXPECT_FLOAT_EQ(*std::min_element(heights.begin(), heights.end()), stock.zTop);
  EXPECT_FALSE(sim.loaded || sim.playing || sim.stepping);
  EXPECT_FALSE(app->view3D.simRunToEnd || app->view3D.simSeekRequest ||
               app->view3D.simToolPosValid);
  // Play after a reset loads the toolpaths again.
  startPreview(*app, 2);
  EXPECT_GT(simMoveCount(*sim.stock), 0);
}

}  // namespace
}  // namespace torlen
