// The tool-reach worker: one long-lived thread that analyses one request at a time from a single
// slot and publishes every result, failed or not, so the frame never waits for one in vain.

#include <atomic>
#include <exception>
#include <mutex>
#include <nlohmann/json.hpp>
#include <utility>

#include "commands/toolpaths/toolpath_commands_steps.h"
#include "base/worker_slots.h"
#include "tools/tool_json.h"

namespace torlen {

namespace {

struct ReachWorkerState {
  WorkerThread worker;
  JobSlot<ReachRequest> request;   // under worker.lock
  ReachResult result;              // under worker.lock
  std::uint64_t resultSerial = 0;  // under worker.lock
  std::uint64_t nextSerial = 0;    // UI thread
  std::atomic<bool> ready{false};
  std::atomic<std::int64_t> published{0};

  // The thread ends before the slots it reads go.
  ~ReachWorkerState() { worker.stop({}); }
};

ReachWorkerState& reachWorkerState() {
  static ReachWorkerState state;
  return state;
}

void reachCheckWorker() {
  ReachWorkerState& state = reachWorkerState();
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

void startReachWorker() { reachWorkerState().worker.start(reachCheckWorker); }

std::uint64_t postReachRequest(ReachRequest request) {
  ReachWorkerState& state = reachWorkerState();
  state.ready.exchange(false);
  request.serial = ++state.nextSerial;
  const std::uint64_t serial = request.serial;
  startReachWorker();
  {
    const std::lock_guard<std::mutex> guard(state.worker.lock);
    state.request.job = std::move(request);
    state.request.pending = true;
  }
  state.worker.wake.notify_one();
  return serial;
}

bool takeReachResult(std::uint64_t serial, ReachResult& result) {
  ReachWorkerState& state = reachWorkerState();
  if (!state.ready.exchange(false)) return false;
  const std::lock_guard<std::mutex> guard(state.worker.lock);
  if (state.resultSerial != serial) return false;
  result = state.result;
  return true;
}

std::int64_t reachResultsPublished() { return reachWorkerState().published.load(); }

bool reachRequestWaiting() {
  ReachWorkerState& state = reachWorkerState();
  const std::lock_guard<std::mutex> guard(state.worker.lock);
  return state.request.pending;
}

}  // namespace torlen
