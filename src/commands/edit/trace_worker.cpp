#include <algorithm>
#include <atomic>
#include <limits>
#include <new>
#include <utility>

#include "base/worker_slots.h"
#include "commands/edit/edit_steps.h"
#include "commands/end_tool.h"
#include "state/app_state.h"

namespace torlen {

// The worker's slots and shared values, held by the application state; the thread gets the
// record, never the state. The lock guards the request slot with its pending flag
// and the result slot; nothing is traced while it is held. Progress and the finished generation
// are read every frame without it, and so is the generation the UI wants.
struct TraceWorkerModule {
  WorkerThread thread;
  JobSlot<TraceRequest> request;
  TraceResult result;
  std::atomic<std::int64_t> progress{0};
  std::atomic<std::int64_t> finished{0};
  std::atomic<std::int64_t> generation{0};

  TraceWorkerModule() = default;
  TraceWorkerModule(const TraceWorkerModule&) = delete;
  TraceWorkerModule& operator=(const TraceWorkerModule&) = delete;
  // The thread goes before the slots and the lock it uses.
  ~TraceWorkerModule() {
    thread.stop([this] { generation.fetch_add(1); });
  }
};

namespace {

TraceWorkerModule& traceModule(AppState& app) {
  if (!app.workers.trace) app.workers.trace = std::make_shared<TraceWorkerModule>();
  return *app.workers.trace;
}

void reportProgress(TraceWorkerModule& module, double fraction, std::int64_t generation) {
  if (module.generation.load() != generation) throw TraceCancelled();
  // NaN counts as 0.
  const double clamped = fraction > 0 ? std::min(fraction, 1.0) : 0.0;
  module.progress.store(static_cast<std::int64_t>(clamped * 1000));
}

// The last pixels the worker received; bitmapId -1 before the first.
struct TracePixelCache {
  std::int64_t bitmapId = -1;
  std::int64_t width = 0, height = 0;
  Bytes pixels;
};

// The cache holds the request's bitmap whole, else the trace fails; the product is checked as
// the tracer checks it.
void checkCachedPixels(const TracePixelCache& cache, const TraceRequest& request) {
  if (cache.bitmapId != request.bitmapId) throw ValueError("the bitmap's pixels did not arrive");
  if (cache.width <= 0 || cache.height <= 0) return;  // the tracer makes nothing of no box
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  if (cache.width > kMax / cache.height / 4)
    throw OverflowError("bitmap trace: " + std::to_string(cache.width) + " x " +
                        std::to_string(cache.height) + " pixels is too large");
  if (cache.width * cache.height * 4 > static_cast<std::int64_t>(cache.pixels.size()))
    throw ValueError("the bitmap's pixels did not arrive");
}

void runTraceWorker(TraceWorkerModule& module) {
  TracePixelCache cache;
  for (;;) {
    TraceRequest request;
    {
      std::unique_lock<std::mutex> lock(module.thread.lock);
      module.thread.wake.wait(lock,
                              [&] { return module.request.pending || module.thread.quitting(); });
      if (module.thread.quitting()) return;
      request = std::exchange(module.request.job, TraceRequest{});
      module.request.pending = false;
    }
    if (!request.pixels.empty()) {
      cache.pixels = std::move(request.pixels);
      cache.bitmapId = request.bitmapId;
      cache.width = request.width;
      cache.height = request.height;
    }
    const std::int64_t generation = request.generation;
    if (generation != module.generation.load()) continue;  // stale on arrival

    TraceResult result;
    result.generation = generation;
    try {
      checkCachedPixels(cache, request);
      result.paths = traceBitmap(
          cache.width, cache.height, cache.pixels, request.settings, request.origin, request.size,
          [&module, generation](double f) { reportProgress(module, f, generation); });
    } catch (const TraceCancelled&) {
      continue;
    } catch (const ValueError& error) {
      result.error = error.what();
    } catch (const IOError& error) {
      result.error = error.what();
    } catch (const std::bad_alloc&) {
      result.error = "out of memory";
    }
    if (!result.error.empty()) result.paths.clear();
    {
      const std::lock_guard<std::mutex> guard(module.thread.lock);
      module.result = std::move(result);
    }
    module.finished.store(generation);
  }
}

}  // namespace

std::atomic<std::int64_t>& currentTraceGeneration(AppState& app) {
  return traceModule(app).generation;
}

void startTraceWorker(AppState& app) {
  TraceWorkerModule& module = traceModule(app);
  module.thread.start([&module] { runTraceWorker(module); });
}

void postTraceRequest(AppState& app, TraceRequest request) {
  TraceWorkerModule& module = traceModule(app);
  module.progress.store(0);
  module.generation.store(request.generation);
  {
    const std::lock_guard<std::mutex> guard(module.thread.lock);
    // Pixels of the same bitmap waiting in the slot would otherwise never reach the worker.
    TraceRequest& waiting = module.request.job;
    if (request.pixels.empty() && module.request.pending && waiting.bitmapId == request.bitmapId)
      request.pixels = std::move(waiting.pixels);
    module.request.job = std::move(request);
    module.request.pending = true;
  }
  module.thread.wake.notify_one();
}

void reportTraceProgress(AppState& app, double fraction, std::int64_t generation) {
  reportProgress(traceModule(app), fraction, generation);
}

std::int64_t traceProgressThousandths(AppState& app) { return traceModule(app).progress.load(); }

std::int64_t finishedTraceGeneration(AppState& app) { return traceModule(app).finished.load(); }

TraceResult takeTraceResult(AppState& app) {
  TraceWorkerModule& module = traceModule(app);
  const std::lock_guard<std::mutex> guard(module.thread.lock);
  return std::exchange(module.result, TraceResult{});
}

void stopTraceWorker(AppState& app) {
  TraceWorkerModule& module = traceModule(app);
  module.thread.stop([&module] { module.generation.fetch_add(1); });
}

}  // namespace torlen
