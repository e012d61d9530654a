// The tool-reach worker: one long-lived thread that analyses one request at a time from a single
// slot and publishes every result, failed or not, so the frame never waits for one in vain.

#include <atomic>
#include <exception>
#include <mutex>
#include <nlohmann/json.hpp>
#include <utility>

#include "base/worker_slots.h"
#include "commands/toolpaths/toolpath_commands_steps.h"
#include "state/app_state.h"
#include "tools/tool_json.h"

namespace torlen {

// The worker's record, held by the application state; the thread gets the record, never the
// state.
struct ReachWorkerModule {
  WorkerThread worker;
  JobSlot<ReachRequest> request;   // under worker.lock
  ReachResult result;              // under worker.lock
  std::uint64_t resultSerial = 0;  // under worker.lock
  std::uint64_t nextSerial = 0;    // UI thread
  std::atomic<bool> ready{false};
  std::atomic<std::int64_t> published{0};

  // The thread ends before the slots it reads go.
  ~ReachWorkerModule() { worker.stop({}); }
};

namespace {

ReachWorkerModule& reachWorkerState(AppState& app) {
  if (!app.workers.reach) app.workers.reach = std::make_shared<ReachWorkerModule>();
  return *app.workers.reach;
}

void reachCheckWorker(ReachWorkerModule& state) {
  for (;;) {
    ReachRequest request;
    std::uint64_t serial = 0;
    {
      std::unique_lock<std::mutex> guard(state.worker.lock);
      state.worker.wake.wait(guard,
                             [&] { return state.request.pending || state.worker.quitting(); });
      if (state.worker.quitting()) return;
      request = std::move(state.request.job);
      serial = request.serial;
      state.request.job = {};
      state.request.pending = false;
    }
    const ReachResult result = runReachRequest(std::move(request));
    {
      const std::lock_guard<std::mutex> guard(state.worker.lock);
      state.result = result;
      state.resultSerial = serial;
    }
    state.published.fetch_add(1);
    state.ready.store(true);
  }
}

}  // namespace

ReachResult runReachRequest(ReachRequest request) {
  ReachResult result;
  try {
    auto toolpath = newToolpath("", "", toolFromJson(nlohmann::ordered_json::parse(request.tool)));
    toolpath->moves = std::move(request.moves);
    toolpath->homeX = request.homeX;
    toolpath->homeY = request.homeY;
    toolpath->homeZ = request.homeZ;
    std::shared_ptr<HeightGrid> grid;
    if (request.gridW > 0) {
      grid = std::make_shared<HeightGrid>();
      grid->w = request.gridW;
      grid->h = request.gridH;
      grid->ox = request.gridOx;
      grid->oy = request.gridOy;
      grid->cell = request.gridCell;
      grid->data = std::move(request.gridData);
    }
    analyseToolReach(*toolpath, std::move(grid), request.topZ, request.stockRect, result);
  } catch (const std::exception&) {
    // The check warns only; a request it cannot analyse publishes what was found so far.
  }
  return result;
}

void startReachWorker(AppState& app) {
  ReachWorkerModule& state = reachWorkerState(app);
  state.worker.start([&state] { reachCheckWorker(state); });
}

std::uint64_t postReachRequest(AppState& app, ReachRequest request) {
  ReachWorkerModule& state = reachWorkerState(app);
  state.ready.exchange(false);
  request.serial = ++state.nextSerial;
  const std::uint64_t serial = request.serial;
  startReachWorker(app);
  {
    const std::lock_guard<std::mutex> guard(state.worker.lock);
    state.request.job = std::move(request);
    state.request.pending = true;
  }
  state.worker.wake.notify_one();
  return serial;
}

bool takeReachResult(AppState& app, std::uint64_t serial, ReachResult& result) {
  ReachWorkerModule& state = reachWorkerState(app);
  if (!state.ready.exchange(false)) return false;
  const std::lock_guard<std::mutex> guard(state.worker.lock);
  if (state.resultSerial != serial) return false;
  result = state.result;
  return true;
}

std::int64_t reachResultsPublished(AppState& app) { return reachWorkerState(app).published.load(); }

bool reachRequestWaiting(AppState& app) {
  ReachWorkerModule& state = reachWorkerState(app);
  const std::lock_guard<std::mutex> guard(state.worker.lock);
  return state.request.pending;
}

}  // namespace torlen
