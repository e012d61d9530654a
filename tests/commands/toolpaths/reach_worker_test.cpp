/*
 * Tests the background worker that analyses tool reach: postReachRequest hands over a request and
 * returns a serial, and takeReachResult is polled until the result for that serial is there. A new
 * request replaces one still waiting, while an analysis already running is finished and published,
 * and the published count tells the two cases apart. Expected depths follow from the tool: a slot
 * cut into a full block rubs by its depth less the 15 mm of flute. Results are also compared with
 * the same analysis run on the calling thread.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "commands/toolpaths/toolpath_commands_steps.h"
#include "relief/relief.h"
#include "state/app_state.h"
#include "tools/tool.h"
#include "tools/tool_json.h"

namespace torlen {
namespace {

// A 6 mm end mill whose flutes reach 15 mm under a shank as wide as the cutter.
ToolPtr reachWorkerTool() {
  ToolPtr tool = newTool("End mill", tkEndMill, 6);
  tool->fluteLength = 15;
  tool->shankDiameter = 6;
  return tool;
}

// Slots rows rows 10 mm apart, each 60 mm long, at depth below a top at 0.
ReachRequest reachSlotRequest(double depth, int rows) {
  ReachRequest request;
  // The tool travels as JSON text and the moves as values, so the request refers to nothing in the
  // document.
  request.tool = toolJsonText(*reachWorkerTool());
  request.homeX = 10;
  request.homeY = 10;
  request.homeZ = 20;
  for (int r = 0; r < rows; ++r) {
    // Rows repeat after eight to stay inside the 100 mm block: row 7 lies at y = 80 and row 8 is
    // back at y = 10. Many rows therefore mean more work, not a larger job.
    const double y = 10 + 10.0 * (r % 8);
    request.moves.push_back({mkRapid, 10, y, 5});
    request.moves.push_back({mkPlunge, 10, y, -depth});
    request.moves.push_back({mkFeed, 70, y, -depth});
    request.moves.push_back({mkRapid, 70, y, 5});
  }
  request.topZ = 0;
  request.stockRect = {0, 0, 100, 100};
  return request;
}

// False means the time ran out, and the result is then not to be used.
bool waitForReachResult(AppState& app, std::uint64_t serial, ReachResult& result) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (std::chrono::steady_clock::now() < until) {
    if (takeReachResult(app, serial, result)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// The reference for the worker's answer; a null grid stands for the uncut block.
ReachResult analysedDirectly(const ReachRequest& request, std::shared_ptr<const HeightGrid> grid) {
  auto toolpath = newToolpath("", "", reachWorkerTool());
  toolpath->moves = request.moves;
  toolpath->homeX = request.homeX;
  toolpath->homeY = request.homeY;
  toolpath->homeZ = request.homeZ;
  ReachResult result;
  analyseToolReach(*toolpath, std::move(grid), request.topZ, request.stockRect, result);
  return result;
}

// Exact comparison is right here because both sides run the same calculation on the same input.
void expectSameReach(const ReachResult& got, const ReachResult& want) {
  EXPECT_EQ(got.rubCount, want.rubCount);
  EXPECT_EQ(got.worstDepth, want.worstDepth);
  EXPECT_EQ(got.x, want.x);
  EXPECT_EQ(got.y, want.y);
  EXPECT_EQ(got.z, want.z);
  EXPECT_EQ(got.narrowShank, want.narrowShank);
}

TEST(ReachWorker, AnalysesWithAndWithoutTheGrid) {
  AppState app;
  // The stock given: a 16 mm deep trench along the slot's row leaves the shank clear, where the
  // uncut block makes it rub.
  auto trench = std::make_shared<HeightGrid>();
  trench->w = 200;
  trench->h = 200;
  trench->cell = 0.5;
  // 200 cells of 0.5 mm cover the 100 mm block. Cell centres less than 8 mm from y = 10 are
  // lowered: row 4 at 2.25 is the first and row 35 at 17.75 the last.
  trench->data.assign(200 * 200, 0.0f);
  for (std::int64_t row = 0; row < 200; ++row)
    for (std::int64_t col = 0; col < 200; ++col)
      if (std::abs((static_cast<double>(row) + 0.5) * 0.5 - 10) < 8)
        trench->data[static_cast<std::size_t>(row * 200 + col)] = -16;
  const ReachRequest plain = reachSlotRequest(20, 1);
  ReachRequest withGrid = plain;
  withGrid.gridW = trench->w;
  withGrid.gridH = trench->h;
  withGrid.gridCell = trench->cell;
  withGrid.gridData = trench->data;

  ReachResult block, cleared;
  // Each result is taken before the next request is posted, as a post could replace one still
  // waiting.
  ASSERT_TRUE(waitForReachResult(app, postReachRequest(app, plain), block));
  ASSERT_TRUE(waitForReachResult(app, postReachRequest(app, withGrid), cleared));
  EXPECT_GT(block.rubCount, 0);
  EXPECT_NEAR(block.worstDepth, 5, 1e-6);  // the block's top above the flute top at -5
  expectSameReach(block, analysedDirectly(plain, nullptr));
  EXPECT_EQ(cleared.rubCount, 0);
  expectSameReach(cleared, analysedDirectly(withGrid, trench));
}

TEST(ReachWorker, ARequestItCannotAnalysePublishesAClearResult) {
  AppState app;
  for (const char* tool : {"{\"kind\": ", "[1, 2", ""}) {
    ReachRequest request = reachSlotRequest(20, 1);
    request.tool = tool;
    ReachResult result;
    // A value no analysis here would give, so the zero below shows that the result was really
    // written.
    result.rubCount = 99;
    ASSERT_TRUE(waitForReachResult(app, postReachRequest(app, request), result)) << tool;
    EXPECT_EQ(result.rubCount, 0) << tool;
    EXPECT_EQ(result.worstDepth, 0) << tool;
  }
}

TEST(ReachWorker, ARequestReplacesOneNotYetTaken) {
  AppState app;
  // While a long analysis runs, two more requests arrive: only the second is analysed.
  for (int rows = 400;; rows *= 2) {
    // Read anew each round, because earlier rounds have published results too.
    const std::int64_t published = reachResultsPublished(app);
    const std::uint64_t first = postReachRequest(app, reachSlotRequest(20, rows));
    while (reachRequestWaiting(app)) std::this_thread::sleep_for(std::chrono::microseconds(100));
    // The first request has left the waiting place by now, so these posts cannot replace it; the
    // third can only replace the second.
    const std::uint64_t second = postReachRequest(app, reachSlotRequest(20, 1));
    const std::uint64_t third = postReachRequest(app, reachSlotRequest(17, 1));
    // Read after both posts: an unchanged count proves the first was still running, so the second
    // cannot have been started. Otherwise the second may have been analysed, and the round is
    // repeated with twice the rows.
    const bool firstStillRunning = reachResultsPublished(app) == published;
    ReachResult result;
    ASSERT_TRUE(waitForReachResult(app, third, result));
    // Older serials are refused, even the first, whose analysis did run to its end.
    EXPECT_FALSE(takeReachResult(app, first, result));
    EXPECT_FALSE(takeReachResult(app, second, result));
    EXPECT_NEAR(result.worstDepth, 2, 1e-6);  // the third's depth, 17 against a reach of 15
    if (firstStillRunning) {
      // Two results, the first and the third; the second was never analysed.
      EXPECT_EQ(reachResultsPublished(app), published + 2);
      break;
    }
    // Rounds of 400, 800, 1600 and 3200 rows may miss the overlap; missing it at 6400 too fails
    // the test.
    ASSERT_LT(rows, 6400) << "the long analysis always ended before the next posts";
  }
}

TEST(ReachWorker, ARequestPostedDuringAnAnalysisFollowsIt) {
  AppState app;
  const std::int64_t published = reachResultsPublished(app);
  const std::uint64_t first = postReachRequest(app, reachSlotRequest(20, 200));
  while (reachRequestWaiting(app)) std::this_thread::sleep_for(std::chrono::microseconds(100));
  const std::uint64_t second = postReachRequest(app, reachSlotRequest(18, 1));
  ReachResult result;
  ASSERT_TRUE(waitForReachResult(app, second, result));
  EXPECT_NEAR(result.worstDepth, 3, 1e-6);
  // The worker had taken the first before the second was posted, so nothing was replaced and both
  // count.
  EXPECT_EQ(reachResultsPublished(app), published + 2) << first;
}

TEST(ReachWorker, PostsAndPollsFromTheUiThreadStayConsistent) {
  AppState app;
  // Requests of alternating depth posted while results are polled: every result taken is that
  // of its own request.
  std::uint64_t serial = 0;
  double depth = 0;
  for (int i = 0; i < 300; ++i) {
    ReachResult result;
    // Serial 0 means that no result is awaited.
    if (serial != 0 && takeReachResult(app, serial, result)) {
      EXPECT_NEAR(result.worstDepth, depth - 15, 1e-6);
      serial = 0;
    }
    // Every seventh round posts even while a result is awaited, giving up the older serial. Serial
    // and depth change together, so a result is held against its own request.
    if (serial == 0 || i % 7 == 0) {
      // Depths of 16, 17 and 18 rub by 1, 2 and 3 mm, so a result from a neighbouring request
      // would show.
      depth = 16 + i % 3;
      serial = postReachRequest(app, reachSlotRequest(depth, 1));
    }
    if (i % 5 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  ReachResult last;
  // A serial is always pending here: a round that takes a result posts a new request before it
  // ends.
  ASSERT_TRUE(waitForReachResult(app, serial, last));
  EXPECT_NEAR(last.worstDepth, depth - 15, 1e-6);
}

}  // namespace
}  // namespace torlen
