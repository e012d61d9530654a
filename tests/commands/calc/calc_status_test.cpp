/*
 * Checks the text and progress shown while toolpaths are calculated, and what a cancel does. The
 * first tests feed hand-made CalcStatusInput values to calcStatusFrom, which needs no app; the
 * caller keeps the highest progress so far and passes it in again on each call. The last test goes
 * through the app's queue: it starts a calculation, cancels it, and then runs frames until the
 * worker's end is reported.
 */
#include "commands/calc/calc_status.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "commands/calc/calc_steps.h"
#include "commands/toolpaths/calc_scene.h"

namespace torlen {
namespace {

// A calculation of n jobs named "Pocket 1" ... in its calculation phase.
CalcStatusInput jobs(std::size_t n) {
  CalcStatusInput in;
  in.busy = true;
  // The label keeps saying 10 whatever n is, which shows that it is used only when there are no
  // job names.
  in.busyLabel = "10 toolpath(s)";
  for (std::size_t i = 0; i < n; ++i) {
    in.names.push_back("Pocket " + std::to_string(i + 1));
    in.cancelled.push_back(false);
  }
  return in;
}

TEST(CalcStatusTest, TextAndProgress) {
  struct Case {
    const char* what;
    CalcStatusInput in;
    std::string text;
    double progress;
  };
  CalcStatusInput fourth = jobs(10);
  fourth.done = 3;
  // Three jobs done and 0.4 of the fourth make 3.4 of 10, so 0.34.
  fourth.workerProgress = 0.4;
  CalcStatusInput last = jobs(10);
  last.done = 10;
  // Added up this would give 10.7 of 10, so the progress stops at 1.0 and the text at the tenth
  // job.
  last.workerProgress = 0.7;  // left over from the last job
  CalcStatusInput single = jobs(1);
  single.workerProgress = 0.5;
  CalcStatusInput cancelled = jobs(3);
  cancelled.cancelled = {true, true, true};
  CalcStatusInput someCancelled = jobs(3);
  // Only when every job is cancelled does the text say so; here it still names the first job,
  // although that one is cancelled.
  someCancelled.cancelled = {true, false, true};
  CalcStatusInput stock = jobs(3);
  stock.prePass = true;
  // Index 7 becomes 2, the last of three, hence Pocket 3. The progress is then the simulation's
  // own fraction.
  stock.prePassIndex = 7;  // clamped to the list
  stock.simFraction = 0.25;
  CalcStatusInput empty = jobs(0);
  const std::vector<Case> cases = {
      {"idle", {}, "", 0},
      {"fourth of ten", fourth, "Calculating 4 of 10: Pocket 4", 0.34},
      {"all done", last, "Calculating 10 of 10: Pocket 10", 1.0},
      {"one job", single, "Calculating Pocket 1", 0.5},
      {"all cancelled", cancelled, "Cancelling", 0},
      {"some cancelled", someCancelled, "Calculating 1 of 3: Pocket 1", 0},
      {"stock first", stock, "Simulating the stock before Pocket 3", 0.25},
      {"no list", empty, "Calculating 10 toolpath(s)", 0},
  };
  for (const Case& c : cases) {
    // Fresh for each case: carried over, the 1.0 of "all done" would hold "one job" at 1.0 as
    // well.
    double highest = 0;
    const CalculationStatus s = calcStatusFrom(c.in, highest);
    EXPECT_EQ(s.text, c.text) << c.what;
    EXPECT_NEAR(s.progress, c.progress, 1e-12) << c.what;
  }
}

TEST(CalcStatusTest, TheBarNeverRunsBackwards) {
  CalcStatusInput in = jobs(10);
  in.done = 3;
  in.workerProgress = 0.4;
  // Kept through all the calls below, as this is the bar's memory.
  double highest = 0;
  EXPECT_NEAR(calcStatusFrom(in, highest).progress, 0.34, 1e-12);
  // This alone would give 0.3, so the earlier 0.34 is held.
  in.workerProgress = 0;  // the job restarted
  EXPECT_NEAR(calcStatusFrom(in, highest).progress, 0.34, 1e-12);
  // A progress that is not a number must neither show nor spoil the stored highest value, which
  // the step to 0.5 afterwards still has to pass.
  in.workerProgress = std::numeric_limits<double>::quiet_NaN();
  EXPECT_NEAR(calcStatusFrom(in, highest).progress, 0.34, 1e-12);
  in.done = 5;
  in.workerProgress = 0;
  EXPECT_NEAR(calcStatusFrom(in, highest).progress, 0.5, 1e-12);
}

// Cancel on the real calculation worker: the job ends stopped, its result is not stored, and the
// calculation reports the cancel.
TEST(CalcStatusTest, CancelStopsTheRunningCalculation) {
  test::CalcScene scene;
  AppState& app = *scene.app;
  EXPECT_EQ(calculationStatus(app).text, "");
  EXPECT_FALSE(isCancellingCalculation(app));
  cancelCalculation(app);  // nothing runs: nothing happens
  EXPECT_EQ(app.calcQueue.calcReason, "");

  const ToolpathPtr a = scene.addStoredToolpath(scene.square, fmPocket, "Pocket 1");
  const ToolpathPtr b = scene.addStoredToolpath(scene.square, fmProfile, "Profile 1");
  ASSERT_TRUE(recalculateToolpaths(app, false, false, {}));
  EXPECT_TRUE(isToolpathQueued(app, a->id));
  EXPECT_TRUE(isToolpathQueued(app, b->id));
  EXPECT_FALSE(isToolpathQueued(app, 0));
  // Ids waiting for a later calculation count as queued too, even with no toolpath of that id in
  // the document.
  app.calcQueue.pendingCalcIds = {4242};
  EXPECT_TRUE(isToolpathQueued(app, 4242));
  cancelCalculation(app);
  // The cancel is only a request: until frames have run, the calculation is still there and shows
  // as cancelling, while the waiting ids are dropped at once.
  EXPECT_TRUE(isCancellingCalculation(app));
  EXPECT_EQ(calculationStatus(app).text, "Cancelling");
  EXPECT_TRUE(app.calcQueue.pendingCalcIds.empty());
  cancelCalculation(app);  // twice changes nothing more
  EXPECT_EQ(app.calcQueue.calcReason, "cancelled");
  ASSERT_TRUE(scene.runCalcFrames());
  EXPECT_TRUE(a->moves.empty());
  EXPECT_TRUE(b->moves.empty());
  // Finding the text at position 0 tests the beginning only, so the toolpath name after it is left
  // open.
  EXPECT_EQ(app.statusMessage.rfind("Calculation cancelled: ", 0), 0u) << app.statusMessage;
  EXPECT_FALSE(isToolpathQueued(app, a->id));
  EXPECT_EQ(calculationStatus(app).text, "");
}

}  // namespace
}  // namespace torlen
