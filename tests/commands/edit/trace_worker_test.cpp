/*
 * Drives the background trace worker from the test's thread: a request is built with the next
 * generation number, posted, waited for by polling the finished generation, and its result taken.
 * The generation ties the steps together, since a request whose number is no longer current is
 * dropped or stopped and must not appear as finished. The worker also holds on to the pixels of a
 * bitmap, so a later request for the same bitmap id may come with an empty buffer. Some tests stop
 * the worker first, so that what waits in the slot does not depend on timing.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <random>
#include <thread>

#include "commands/edit/edit_steps.h"
#include "commands/end_tool.h"
#include "state/app_state.h"
#include "support/error_text.h"

namespace torlen {
namespace {

// Black discs on white, w x h RGBA.
Bytes traceWorkerDiscs(std::int64_t w, std::int64_t h, double radius) {
  // Every byte starts at 255, which is opaque white; the discs clear only the three colour bytes,
  // so alpha stays 255.
  Bytes pixels(static_cast<std::size_t>(w * h * 4), 255);
  for (std::int64_t y = 0; y < h; ++y) {
    for (std::int64_t x = 0; x < w; ++x) {
      // Each tile is 4 radii wide with its disc in the middle, and 0.5 samples the pixel's centre.
      // With radius 4 the tile is 16 wide: x = 8 gives 8.5 - 8 = 0.5, close to the centre, and x =
      // 0 gives -7.5, outside the disc.
      const double cx = std::fmod(x + 0.5, 4 * radius) - 2 * radius;
      const double cy = std::fmod(y + 0.5, 4 * radius) - 2 * radius;
      if (std::hypot(cx, cy) >= radius) continue;
      std::uint8_t* p = &pixels[static_cast<std::size_t>((y * w + x) * 4)];
      p[0] = p[1] = p[2] = 0;
    }
  }
  return pixels;
}

TraceRequest traceWorkerRequest(AppState& app, std::int64_t bitmapId, std::int64_t w,
                                std::int64_t h, Bytes pixels) {
  TraceRequest request;
  // The counter is only read here, not advanced. A request has to be posted before the next one is
  // built, or both would carry the same generation.
  request.generation = currentTraceGeneration(app).load() + 1;
  request.bitmapId = bitmapId;
  request.width = w;
  request.height = h;
  request.pixels = std::move(pixels);
  request.origin = {0, 0};
  request.size = {static_cast<double>(w), static_cast<double>(h)};
  return request;
}

// Waits generously for the generation's result and takes it.
TraceResult awaitTraceWorkerResult(AppState& app, std::int64_t generation) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  // Compares for equality, so a different generation finishing does not end the wait; the deadline
  // keeps a stuck worker from hanging the test run.
  while (finishedTraceGeneration(app) != generation && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
  // After a timeout the failure is recorded and whatever result there is gets returned.
  EXPECT_EQ(finishedTraceGeneration(app), generation);
  return takeTraceResult(app);
}

TEST(TraceWorker, ProgressIsClampedAndAStaleTraceIsSuperseded) {
  AppState app;
  const std::int64_t current = currentTraceGeneration(app).load();
  // The fraction is cut, not rounded: 0.4567 gives 456, not 457. Values outside 0 to 1 go to the
  // nearer end and NaN counts as 0. The wanted values also fall again from 1000 to 0, so a lower
  // report must replace a higher one.
  const std::pair<double, std::int64_t> cases[] = {
      {1.3, 1000}, {-0.2, 0}, {0.4567, 456}, {std::nan(""), 0}, {1.0, 1000}};
  for (const auto& [fraction, want] : cases) {
    reportTraceProgress(app, fraction, current);
    EXPECT_EQ(traceProgressThousandths(app), want) << fraction;
  }
  // One generation behind the current is enough for the report to throw, which is how a running
  // trace learns that it should end.
  EXPECT_EQ(test::valueErrorOf([&] { reportTraceProgress(app, 0.5, current - 1); }), "superseded");
}

TEST(TraceWorker, OnlyTheNewerOfTwoWaitingRequestsIsTracedWithTheFirstsPixels) {
  AppState app;
  stopTraceWorker(app);  // the requests wait in the slot until it starts again
  TraceRequest first = traceWorkerRequest(app, 101, 40, 30, traceWorkerDiscs(40, 30, 4));
  postTraceRequest(app, std::move(first));
  // The empty buffer makes this request depend on the pixels that came with the first one,
  // although the first is never traced itself.
  TraceRequest second = traceWorkerRequest(app, 101, 40, 30, {});
  second.settings.minSpeckArea = 0;
  const std::int64_t wanted = second.generation;
  postTraceRequest(app, std::move(second));
  startTraceWorker(app);
  const TraceResult result = awaitTraceWorkerResult(app, wanted);
  EXPECT_EQ(result.generation, wanted);
  EXPECT_EQ(result.error, "");
  // In 40 x 30 pixels the discs of radius 4 are centred at x 8, 24 and 40 and at y 8 and 24: six
  // shapes, the right two cut in half by the edge.
  EXPECT_GT(result.paths.size(), 3u);
}

TEST(TraceWorker, AStaleRequestIsDroppedButItsPixelsAreKept) {
  AppState app;
  stopTraceWorker(app);
  TraceRequest stale = traceWorkerRequest(app, 102, 40, 30, traceWorkerDiscs(40, 30, 4));
  const std::int64_t staleGeneration = stale.generation;
  postTraceRequest(app, std::move(stale));
  currentTraceGeneration(app).store(staleGeneration + 1);  // cancelled before the worker took it
  startTraceWorker(app);
  // That something does not happen can only be watched for a while, so the stale generation is
  // looked for during 200 ms.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
  while (std::chrono::steady_clock::now() < until) {
    EXPECT_NE(finishedTraceGeneration(app), staleGeneration);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Same bitmap id and no pixels: paths can come out only if the worker kept the pixels of the
  // request it dropped.
  TraceRequest later = traceWorkerRequest(app, 102, 40, 30, {});
  const std::int64_t wanted = later.generation;
  postTraceRequest(app, std::move(later));
  const TraceResult result = awaitTraceWorkerResult(app, wanted);
  EXPECT_EQ(result.error, "");
  EXPECT_FALSE(result.paths.empty());
}

TEST(TraceWorker, PixelsThatNeverArrivedOrCannotBeCounted) {
  AppState app;
  startTraceWorker(app);
  struct Case {
    std::int64_t bitmapId, width, height;
    std::size_t bytes;
    const char* error;
  };
  // 10 x 10 RGBA pixels need 400 bytes, so 399 is one short. In the last case 2^40 x 2^40 is 2^80,
  // which does not fit in 64 bits, so the size has to be refused without relying on that product.
  // The order matters, as 104 is posted after 103 to the same worker.
  const Case cases[] = {
      {103, 10, 10, 399, "the bitmap's pixels did not arrive"},
      {104, 10, 10, 0, "the bitmap's pixels did not arrive"},  // the worker holds 103's
      {105, std::int64_t{1} << 40, std::int64_t{1} << 40, 4,
       "bitmap trace: 1099511627776 x 1099511627776 pixels is too large"},
  };
  for (const Case& c : cases) {
    TraceRequest request =
        traceWorkerRequest(app, c.bitmapId, c.width, c.height, Bytes(c.bytes, 0));
    const std::int64_t generation = request.generation;
    postTraceRequest(app, std::move(request));
    const TraceResult result = awaitTraceWorkerResult(app, generation);
    EXPECT_EQ(result.error, c.error) << c.bitmapId;
    EXPECT_TRUE(result.paths.empty());
  }
}

TEST(TraceWorker, ANewerRequestStopsARunningTraceWhichPublishesNothing) {
  AppState app;
  startTraceWorker(app);
  // Tiles of 12 pixels put about 13,300 discs into this bitmap, enough work for the trace to be
  // caught while it runs.
  constexpr std::int64_t kW = 1600, kH = 1200;
  TraceRequest running = traceWorkerRequest(app, 106, kW, kH, traceWorkerDiscs(kW, kH, 3));
  const std::int64_t runningGeneration = running.generation;
  postTraceRequest(app, std::move(running));
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  // Progress above zero shows that the worker has taken the request and is tracing; the check on
  // the finished generation ends the wait if the trace was quicker than the polling.
  while (traceProgressThousandths(app) == 0 && finishedTraceGeneration(app) != runningGeneration &&
         std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  ASSERT_NE(finishedTraceGeneration(app), runningGeneration) << "the trace ended before the check";
  TraceRequest newer = traceWorkerRequest(app, 106, kW, kH, {});
  // Other settings with the same bitmap and no pixels, as when a slider is moved during a trace:
  // the new trace works from the buffer already held.
  newer.settings.threshold = 0.6;
  newer.settings.fitArcs = false;
  const std::int64_t wanted = newer.generation;
  postTraceRequest(app, std::move(newer));
  while (finishedTraceGeneration(app) != wanted && std::chrono::steady_clock::now() < until) {
    ASSERT_NE(finishedTraceGeneration(app), runningGeneration);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  const TraceResult result = takeTraceResult(app);
  EXPECT_EQ(result.generation, wanted);
  EXPECT_EQ(result.error, "");
}

// At exit the worker is stopped in the middle of a trace: it ends at the next progress report,
// publishes nothing and is joined; a later request starts it again.
TEST(TraceWorker, StoppingEndsARunningTraceAndJoins) {
  AppState app;
  startTraceWorker(app);
  constexpr std::int64_t kW = 1600, kH = 1200;
  TraceRequest running = traceWorkerRequest(app, 110, kW, kH, traceWorkerDiscs(kW, kH, 3));
  const std::int64_t runningGeneration = running.generation;
  postTraceRequest(app, std::move(running));
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (traceProgressThousandths(app) == 0 && finishedTraceGeneration(app) != runningGeneration &&
         std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  ASSERT_NE(finishedTraceGeneration(app), runningGeneration) << "the trace ended before the check";
  stopTraceWorker(app);
  // Read after the stop has returned, so no later publication by the old trace can slip past the
  // check.
  EXPECT_NE(finishedTraceGeneration(app), runningGeneration);
  startTraceWorker(app);
  // A new bitmap id with its own pixels, so the restart is tested without depending on what the
  // worker held before.
  TraceRequest next = traceWorkerRequest(app, 111, 40, 30, traceWorkerDiscs(40, 30, 4));
  const std::int64_t wanted = next.generation;
  postTraceRequest(app, std::move(next));
  EXPECT_EQ(awaitTraceWorkerResult(app, wanted).error, "");
}

// Posts, cancels and takes from the UI side while the worker traces; the last request's result
// comes through.
TEST(TraceWorker, StressOfPostsAndCancels) {
  AppState app;
  startTraceWorker(app);
  // The constant seed repeats the same series of calls on each run; only the interleaving with the
  // worker's thread varies.
  std::mt19937 random(80112);
  const Bytes pixels = traceWorkerDiscs(48, 36, 4);
  for (int i = 0; i < 150; ++i) {
    switch (random() % 4) {
      case 0:
        postTraceRequest(app, traceWorkerRequest(app, 107 + i % 2, 48, 36, pixels));
        break;
      case 1:
        // The two bitmap ids alternate, so a request without pixels may name a bitmap the worker
        // does not hold. Such an error is acceptable here, as results inside the loop are thrown
        // away.
        postTraceRequest(app, traceWorkerRequest(app, 107 + i % 2, 48, 36, {}));
        break;
      case 2:
        currentTraceGeneration(app).fetch_add(1);
        break;
      default:
        (void)takeTraceResult(app);
    }
    if (random() % 8 == 0) std::this_thread::sleep_for(std::chrono::microseconds(random() % 500));
  }
  // An id not used in the loop, sent with its pixels, makes the final result independent of the
  // random calls before it.
  TraceRequest last = traceWorkerRequest(app, 109, 48, 36, pixels);
  const std::int64_t wanted = last.generation;
  postTraceRequest(app, std::move(last));
  const TraceResult result = awaitTraceWorkerResult(app, wanted);
  EXPECT_EQ(result.generation, wanted);
  EXPECT_EQ(result.error, "");
  EXPECT_FALSE(result.paths.empty());
}

}  // namespace
}  // namespace torlen
