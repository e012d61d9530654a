#include "toolpaths/progress.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <stdexcept>
#include <thread>
#include <vector>

namespace torlen {
namespace {

// Each test runs in a thread of its own, so the marks and ranges of one never reach another.
template <typename Body>
void onThread(Body body) {
  std::thread t(body);
  t.join();
}

class Progress : public ::testing::Test {
 protected:
  void SetUp() override {
    setOpStop(false);
    takeOpProgress();
  }
  void TearDown() override { setOpStop(false); }
};

TEST_F(Progress, StoresThousandthsClamped) {
  onThread([] {
    const std::pair<double, std::int64_t> cases[] = {
        {0.25, 250}, {1.7, 1000}, {-1, 0}, {0.9999, 999}, {NAN, 0}, {INFINITY, 1000}, {0, 0}};
    for (auto [fraction, stored] : cases) {
      checkOpStop(fraction);
      EXPECT_EQ(takeOpProgress(), stored) << fraction;
    }
    checkOpStop(0.5);
    EXPECT_DOUBLE_EQ(opProgress(), 0.5);
    EXPECT_EQ(takeOpProgress(), 500);
    EXPECT_EQ(takeOpProgress(), 0);
    progressLerp(0.2, 0.6, 0.5);
    EXPECT_EQ(takeOpProgress(), 400);
    progressLerp(0.2, 0.6, NAN);  // i / n with n = 0
    EXPECT_EQ(takeOpProgress(), 200);
    progressLerp(0.2, 0.6, 7);
    EXPECT_EQ(takeOpProgress(), 600);
  });
}

TEST_F(Progress, NestedSubRanges) {
  onThread([] {
    OpSubRange job(0.9, 1);
    EXPECT_DOUBLE_EQ(currentOpRange().start, 0.9);
    EXPECT_DOUBLE_EQ(currentOpRange().shrink, 0.9);
    {
      OpSubRange step(0, 0.2);
      EXPECT_NEAR(currentOpRange().shrink, 0.98, 1e-12);
      checkOpStop(0.5);
      EXPECT_EQ(takeOpProgress(), 910);
    }
    EXPECT_DOUBLE_EQ(currentOpRange().start, 0.9);
    EXPECT_DOUBLE_EQ(currentOpRange().shrink, 0.9);
  });
  onThread([] {
    OpSubRange odd(NAN, 1);
    checkOpStop(0.5);
    EXPECT_EQ(takeOpProgress(), 0);
  });
}

TEST_F(Progress, StopsOnlyMarkedWorkers) {
  setOpStop(true);
  onThread([] {
    EXPECT_NO_THROW(checkOpStop(0.3));
    EXPECT_NO_THROW(checkOpStopRequest());
  });
  onThread([] {
    markOpWorker();
    try {
      checkOpStop(0.3);
      ADD_FAILURE() << "not stopped";
    } catch (const ValueError& e) {
      EXPECT_STREQ(e.what(), "stopped");
      EXPECT_NE(dynamic_cast<const OpStopped*>(&e), nullptr);
    }
    EXPECT_EQ(takeOpProgress(), 300);  // stored before the stop
    EXPECT_THROW(checkOpStopRequest(), OpStopped);
    EXPECT_EQ(takeOpProgress(), 0);  // the check alone stores nothing
    setOpStop(false);
    EXPECT_NO_THROW(checkOpStop(0.4));
  });
}

TEST_F(Progress, RangesAreRestoredWhenAStopPasses) {
  onThread([] {
    markOpWorker();
    OpSubRange outer(0.1, 0.5);
    OpRange before = currentOpRange();
    setOpStop(true);
    try {
      OpSubRange a(0.2, 0.8);
      OpSubRange b(0.5, 1);
      checkOpStop(0.5);
    } catch (const OpStopped&) {}
    EXPECT_EQ(currentOpRange().start, before.start);
    EXPECT_EQ(currentOpRange().shrink, before.shrink);
    setOpStop(false);
  });
}

// A worker loops on checkOpStop while unmarked threads report at the same time and another
// thread sets the stop: the worker alone stops, the others run to their end.
TEST_F(Progress, StopFromAnotherThreadWhileOthersReport) {
  std::atomic<bool> workerStopped{false};
  std::atomic<bool> workerRunning{false};
  std::atomic<int> othersDone{0};
  std::thread worker([&] {
    markOpWorker();
    OpSubRange range(0, 0.9);
    try {
      for (std::int64_t i = 0;; ++i) {
        workerRunning.store(true);
        checkOpStop(static_cast<double>(i % 1000) / 1000);
        if (i % 7 == 0) checkOpStopRequest();
      }
    } catch (const OpStopped&) {
      workerStopped.store(true);
    }
    EXPECT_EQ(currentOpRange().start, 0);
  });
  std::vector<std::thread> others;
  for (int t = 0; t < 3; ++t) {
    others.emplace_back([&] {
      OpSubRange range(0.5, 1);
      for (int i = 0; i < 20000; ++i) checkOpStop(static_cast<double>(i) / 20000);
      std::int64_t seen = takeOpProgress();
      EXPECT_GE(seen, 0);
      EXPECT_LE(seen, 1000);
      othersDone.fetch_add(1);
    });
  }
  while (!workerRunning.load()) std::this_thread::yield();
  std::thread stopper([] { setOpStop(true); });
  stopper.join();
  worker.join();
  for (std::thread& t : others) t.join();
  EXPECT_TRUE(workerStopped.load());
  EXPECT_EQ(othersDone.load(), 3);
  double p = opProgress();
  EXPECT_GE(p, 0);
  EXPECT_LE(p, 1);
}

// A thread bound to its own control reports into it and stops on its flag alone, so the
// calculation's bar and Stop never see it.
TEST_F(Progress, BoundThreadsUseTheirOwnControl) {
  OpControl own;
  setOpStop(true);
  onThread([&] {
    markOpWorker();
    bindOpControl(&own);
    EXPECT_NO_THROW(checkOpStop(0.25));  // the process-wide stop does not reach it
    EXPECT_EQ(own.progress.load(), 250);
    EXPECT_EQ(takeOpProgress(), 0);
    own.stop = true;
    EXPECT_THROW(checkOpStopRequest(), OpStopped);
    bindOpControl(nullptr);
    EXPECT_THROW(checkOpStop(0.5), OpStopped);  // back on the shared flag
  });
  setOpStop(false);
  onThread([&] {
    bindOpControl(&own);  // an unmarked thread bound to a stopped control stops too
    EXPECT_THROW(checkOpStop(0.1), OpStopped);
  });
}

}  // namespace
}  // namespace torlen
