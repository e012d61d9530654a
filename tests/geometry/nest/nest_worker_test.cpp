/*
 * Tests the background worker that runs nest jobs, from posting through polling, stopping and
 * cancelling to exit. A hook reports the worker's steps to a Gate, which can hold it at its first
 * greedy or search step while the test posts, stops or cancels; release lets it go on and
 * waitFinished waits for the job's end. Holding it this way fixes an order of events that thread
 * timing would leave to chance.
 */
#include "geometry/nest/nest_steps.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>

namespace torlen {
namespace {

// Holds the worker at the first arrival at one point until the test lets it
// go, and counts the arrivals at every point.
class Gate {
 public:
  // Between jobs only.
  void arm(NestWorkerPoint point) {
    std::lock_guard<std::mutex> held(lock_);
    point_ = point;
    armed_ = true;
    arrived_ = false;
    released_ = false;
    counts_[0] = counts_[1] = 0;
  }
  void reached(NestWorkerPoint point) {
    std::unique_lock<std::mutex> held(lock_);
    ++counts_[point];
    changed_.notify_all();
    // Only the first arrival after arm is held: arrived_ stays true, so the worker runs through
    // later steps freely.
    if (!armed_ || point != point_ || arrived_) return;
    arrived_ = true;
    changed_.notify_all();
    // Waiting gives up lock_, so the test can call release while the worker is held here.
    changed_.wait(held, [&] { return released_; });
  }
  // False when the worker did not arrive within the guard time.
  bool waitArrived() {
    std::unique_lock<std::mutex> held(lock_);
    return changed_.wait_for(held, std::chrono::seconds(120), [&] { return arrived_; });
  }
  bool waitCount(NestWorkerPoint point, int count) {
    std::unique_lock<std::mutex> held(lock_);
    // At least, not exactly: the worker may have passed the count before this thread wakes.
    return changed_.wait_for(held, std::chrono::seconds(120),
                             [&] { return counts_[point] >= count; });
  }
  void release() {
    std::lock_guard<std::mutex> held(lock_);
    released_ = true;
    changed_.notify_all();
  }
  int count(NestWorkerPoint point) {
    std::lock_guard<std::mutex> held(lock_);
    return counts_[point];
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  NestWorkerPoint point_ = nwGreedyStep;
  bool armed_ = false;
  bool arrived_ = false;
  bool released_ = false;
  // Indexed by NestWorkerPoint, so a new point needs a larger array.
  int counts_[2] = {0, 0};
};

// The deadline only guards against a hang.
bool waitFinished(std::int64_t id) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!nestFinished(id)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

class NestWorker : public testing::Test {
 protected:
  void SetUp() override {
    setNestWorkerHook([this](NestWorkerPoint point, std::int64_t) { gate_.reached(point); });
  }
  // Every job of a test has finished before the gate goes away.
  void TearDown() override { setNestWorkerHook({}); }
  Gate gate_;
};

NestItem squareItem(double x, double y, double s) {
  NestItem item;
  item.paths.push_back(rectPath(x, y, s, s));
  return item;
}

// count squares of varied size apart from each other, and one small square
// inside the first, which joins its part.
NestJob squaresJob(int count, double budget) {
  NestJob job;
  // Sides run 20, 23, 26, 29, 32 and then repeat; at 200 apart no two squares touch.
  for (int i = 0; i < count; ++i) job.parts.push_back(squareItem(200.0 * i, 0, 20 + 3 * (i % 5)));
  // Its index is count, so six squares give the first group {0, 6} and the number of groups stays
  // count.
  job.parts.push_back(squareItem(5, 5, 4));
  job.sheet = {{{0, 0}, {150, 0}, {150, 100}, {0, 100}}};
  job.settings.cellSize = 1;
  job.maxSheets = 3;
  // In these tests -1 ends the job after the greedy pass, 0 searches until stopped and a positive
  // budget ends the search in time.
  job.timeBudget = budget;
  return job;
}

TEST_F(NestWorker, RunsAJobFromItemsToItsBest) {
  NestJob job = squaresJob(6, -1);
  // Lies inside the square of part 1, which starts at (200, 0), so it goes to that part's group.
  NestItem companion = squareItem(200, 0, 5);
  job.companions.push_back(companion);
  const std::int64_t id = postNestJob(std::move(job));
  EXPECT_TRUE(job.parts.empty());  // the caller's record is left empty
  ASSERT_TRUE(waitFinished(id));
  NestGrouping grouping;
  ASSERT_TRUE(takeNestGrouping(id, grouping));
  EXPECT_FALSE(takeNestGrouping(id, grouping));  // once only
  ASSERT_EQ(grouping.groups.size(), 6u);
  EXPECT_EQ(grouping.groups[0], (std::vector<std::int64_t>{0, 6}));
  EXPECT_EQ(grouping.companions[1], (std::vector<std::int64_t>{0}));
  NestResult latest, best;
  EXPECT_EQ(pollNestResults(latest, best), kNestLatestCopied | kNestBestCopied);
  EXPECT_EQ(pollNestResults(latest, best), 0);  // nothing posted since
  EXPECT_TRUE(best.complete);
  EXPECT_EQ(best.placedCount, 6);
  EXPECT_EQ(best.sheetOf.size(), 6u);
  EXPECT_EQ(nestError(id), "");
  EXPECT_EQ(gate_.count(nwSearchStep), 0);  // no improvement phase
}

TEST_F(NestWorker, TimeBudgetEndsTheSearch) {
  const std::int64_t id = postNestJob(squaresJob(5, 0.2));
  ASSERT_TRUE(waitFinished(id));
  EXPECT_GT(gate_.count(nwSearchStep), 0);
  NestResult latest, best;
  EXPECT_TRUE(pollNestResults(latest, best) & kNestBestCopied);
  // The greedy nest counts as an evaluation, so this holds even if no later trial beats it.
  EXPECT_GE(best.evaluations, 1);
}

TEST_F(NestWorker, ANewerPostSupersedesTheRunningJob) {
  gate_.arm(nwSearchStep);
  // Without a time limit the first job would not end by itself; that the second finishes shows
  // that the first was given up.
  const std::int64_t first = postNestJob(squaresJob(6, 0));
  ASSERT_TRUE(gate_.waitArrived());
  NestResult latest, best;
  // Takes what the first job has posted so far, so that a later copy can only come from a post
  // after it.
  pollNestResults(latest, best);
  const std::int64_t second = postNestJob(squaresJob(3, -1));
  EXPECT_EQ(second, first + 1);
  gate_.release();
  ASSERT_TRUE(waitFinished(second));
  NestGrouping grouping;
  EXPECT_FALSE(takeNestGrouping(first, grouping));  // an older id
  EXPECT_TRUE(takeNestGrouping(second, grouping));
  EXPECT_EQ(grouping.groups.size(), 3u);
  // Only the second job's nests arrive after its post.
  ASSERT_TRUE(pollNestResults(latest, best) & kNestBestCopied);
  EXPECT_EQ(best.sheetOf.size(), 3u);
  EXPECT_EQ(latest.sheetOf.size(), 3u);
}

TEST_F(NestWorker, StopDuringTheGreedyPassKeepsItsNest) {
  gate_.arm(nwGreedyStep);
  const std::int64_t id = postNestJob(squaresJob(6, 0));  // until stopped
  ASSERT_TRUE(gate_.waitArrived());
  // A stop is not a cancel: the greedy pass, held at its first step, still runs to its end and
  // posts all six parts, and the search does not begin.
  stopNest();
  gate_.release();
  ASSERT_TRUE(waitFinished(id));
  NestResult latest, best;
  ASSERT_TRUE(pollNestResults(latest, best) & kNestBestCopied);
  EXPECT_TRUE(best.complete);
  EXPECT_EQ(best.placedCount, 6);
  EXPECT_EQ(gate_.count(nwSearchStep), 0);
}

TEST_F(NestWorker, StopDuringTheSearchKeepsTheBest) {
  gate_.arm(nwSearchStep);
  const std::int64_t id = postNestJob(squaresJob(6, 0));
  ASSERT_TRUE(gate_.waitArrived());
  stopNest();
  gate_.release();
  ASSERT_TRUE(waitFinished(id));
  NestResult latest, best;
  ASSERT_TRUE(pollNestResults(latest, best) & kNestBestCopied);
  EXPECT_EQ(best.placedCount, 6);
  EXPECT_EQ(nestError(id), "");
}

TEST_F(NestWorker, CancelPostsNothingMore) {
  for (NestWorkerPoint point : {nwGreedyStep, nwSearchStep}) {
    Gate& gate = gate_;
    gate.arm(point);
    const std::int64_t id = postNestJob(squaresJob(6, 0));
    ASSERT_TRUE(gate.waitArrived());
    NestResult latest, best;
    // Also clears what was posted, so the 0 after the cancel means that nothing came later.
    const std::uint16_t before = pollNestResults(latest, best);
    EXPECT_EQ(before != 0, point == nwSearchStep);  // the greedy nest came before the search
    cancelNestWorker();
    gate.release();
    // A cancelled job still counts as finished, and the second turn shows that a new job can be
    // posted after a cancel.
    ASSERT_TRUE(waitFinished(id));
    EXPECT_EQ(pollNestResults(latest, best), 0);
    EXPECT_EQ(nestError(id), "");
  }
}

TEST_F(NestWorker, SinglePartEndsAfterTheGreedyPass) {
  NestJob job;
  job.parts.push_back(squareItem(0, 0, 10));
  job.sheet = {{{0, 0}, {50, 0}, {50, 50}, {0, 50}}};
  job.timeBudget = 0;  // until stopped, yet nothing to improve
  const std::int64_t id = postNestJob(std::move(job));
  ASSERT_TRUE(waitFinished(id));
  EXPECT_EQ(gate_.count(nwSearchStep), 0);
  NestResult latest, best;
  ASSERT_TRUE(pollNestResults(latest, best) & kNestBestCopied);
  EXPECT_EQ(best.placedCount, 1);
}

TEST_F(NestWorker, UntilStoppedRunsUntilStopped) {
  const std::int64_t id = postNestJob(squaresJob(6, 0));
  ASSERT_TRUE(gate_.waitCount(nwSearchStep, 5));
  EXPECT_FALSE(nestFinished(id));
  stopNest();
  ASSERT_TRUE(waitFinished(id));
}

TEST_F(NestWorker, AFailedJobReportsItsReasonAndTheNextRuns) {
  NestJob bad = squaresJob(3, 0);
  // Too fine for the cell limit. The reason comes back through nestError under the job's id;
  // postNestJob itself does not throw.
  bad.settings.cellSize = 1e-6;
  const std::int64_t failed = postNestJob(std::move(bad));
  ASSERT_TRUE(waitFinished(failed));
  EXPECT_EQ(nestError(failed),
            "nest: the sheet needs more than 4194304 raster cells; use a larger cell size");
  NestResult latest, best;
  EXPECT_EQ(pollNestResults(latest, best), 0);

  // The error belongs to its job: the next one starts with none.
  const std::int64_t next = postNestJob(squaresJob(3, -1));
  ASSERT_TRUE(waitFinished(next));
  EXPECT_EQ(nestError(next), "");
  EXPECT_TRUE(pollNestResults(latest, best) & kNestBestCopied);
  EXPECT_EQ(best.placedCount, 3);
}

TEST_F(NestWorker, EmptyJobFinishes) {
  const std::int64_t id = postNestJob(NestJob{});
  ASSERT_TRUE(waitFinished(id));
  NestResult latest, best;
  EXPECT_TRUE(pollNestResults(latest, best) & kNestBestCopied);
  EXPECT_EQ(best.placedCount, 0);
}

// The worker is joined at exit even while a job runs.
TEST(NestWorkerDeathTest, ExitWhileAJobRuns) {
  // Runs the child from a fresh start of the test binary; a plain fork would copy only the calling
  // thread and not a worker already running.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A grouping that can be taken shows that the job is under way, and with a budget of 0 it does
  // not end alone, so exit has to stop the worker.
  EXPECT_EXIT(
      {
        const std::int64_t id = postNestJob(squaresJob(6, 0));
        NestGrouping grouping;
        while (!takeNestGrouping(id, grouping)) std::this_thread::yield();
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace torlen
