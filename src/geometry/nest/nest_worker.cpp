/*
 * Runs nesting jobs one at a time on a single background thread and lets callers post, stop,
 * cancel and poll them. A post fills a one-place slot and raises jobSerial; the thread empties the
 * slot, runs the job without holding the lock and then records its id in finishedJob. Results go
 * back as copies kept under the mutex, with counters that tell a poll what is new. A job whose id
 * no longer equals jobSerial is superseded: its posts are refused and its stop callback reports
 * true.
 */
#include "geometry/nest/nest_worker.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "base/errors.h"
#include "geometry/nest/nest_search.h"
#include "geometry/nest/nest_worker_steps.h"

namespace torlen {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kProgressGap = std::chrono::milliseconds(40);
// After a final post, interim ones wait this long, so that latest goes on showing the best instead
// of the next trial.
constexpr auto kPauseAfterBest = std::chrono::milliseconds(400);

// The worker's shared state, one for the program. It owns the thread: at exit
// it cancels the running job, wakes the thread and joins it.
struct NestWorkerState {
  std::mutex lock;
  std::condition_variable wake;
  NestJob jobSlot;
  bool jobPosted = false;
  bool threadStarted = false;
  bool quitting = false;
  // The newest job's id. Ids start at 1, which leaves 0 free to mean no job. It is raised under
  // the lock but read without it by nestCancelled.
  std::atomic<std::int64_t> jobSerial{0};
  std::atomic<bool> cancelRequested{false};
  std::atomic<bool> stopRequested{false};
  NestResult latest;
  // A count that differs from its Seen partner marks a result not yet polled. A post sets all four
  // to 0, which drops what the former job left behind.
  std::int64_t latestCount = 0;
  NestResult best;
  std::int64_t bestCount = 0;
  std::int64_t latestSeen = 0;
  std::int64_t bestSeen = 0;
  NestGrouping grouping;
  std::int64_t groupingJob = 0;
  std::atomic<std::int64_t> finishedJob{0};
  std::string errorText;
  std::int64_t errorJob = 0;
  NestWorkerHook hook;
  std::thread thread;

  ~NestWorkerState() {
    {
      // Set under the lock, so the thread cannot test its wait condition, miss the wake-up and
      // then sleep through the join.
      std::lock_guard<std::mutex> held(lock);
      quitting = true;
    }
    cancelRequested.exchange(true);
    wake.notify_all();
    if (thread.joinable()) thread.join();
  }
};

NestWorkerState& workerState() {
  static NestWorkerState state;
  return state;
}

// The job this thread runs, for nestCancelled.
thread_local std::int64_t tRunningJob = 0;

struct ProgressClock {
  Clock::time_point lastPost;
  Clock::time_point nextPost;
  // Both limits must have passed. A best posted at 1000 ms sets nextPost to 1400, so an interim
  // result at 1100 is refused although 40 ms have gone by.
  bool due() const {
    const Clock::time_point now = Clock::now();
    return now >= nextPost && now - lastPost >= kProgressGap;
  }
};

bool isCurrent(const NestWorkerState& state, std::int64_t id) {
  return state.jobSerial.load() == id;
}

void postNestResult(NestWorkerState& state, std::int64_t id, const NestResult& result, bool final,
                    ProgressClock& progress) {
  {
    std::lock_guard<std::mutex> held(state.lock);
    // Tested under the lock that postNestJob holds while it raises the serial, so an old job's
    // result cannot land in the counters reset for a new one.
    if (isCurrent(state, id)) {
      state.latest = result;
      ++state.latestCount;
      if (final) {
        state.best = result;
        ++state.bestCount;
      }
    }
  }
  progress.lastPost = Clock::now();
  if (final) progress.nextPost = progress.lastPost + kPauseAfterBest;
}

void runNestJob(NestWorkerState& state, const NestJob& job, std::int64_t id,
                const NestWorkerHook& hook) {
  // Kept in the order of job.parts, because the groups' indices are used to look up items there.
  std::vector<PolygonSet> itemOutlines;
  itemOutlines.reserve(job.parts.size());
  for (const NestItem& item : job.parts) itemOutlines.push_back(itemOutline(item));
  NestGrouping grouping;
  grouping.groups = groupItems(itemOutlines);
  std::vector<PolygonSet> parts;
  parts.reserve(grouping.groups.size());
  for (const std::vector<std::int64_t>& group : grouping.groups) {
    std::vector<NestItem> items;
    items.reserve(group.size());
    for (std::int64_t i : group) items.push_back(job.parts[static_cast<std::size_t>(i)]);
    parts.push_back(groupOutline(items));
  }
  std::vector<PolygonSet> companionOutlines;
  companionOutlines.reserve(job.companions.size());
  for (const NestItem& item : job.companions) companionOutlines.push_back(itemOutline(item));
  grouping.companions = attachCompanions(parts, companionOutlines);
  {
    // Published before the first result, so a caller that has polled a result of this job can
    // already take the grouping.
    std::lock_guard<std::mutex> held(state.lock);
    if (isCurrent(state, id)) {
      state.grouping = std::move(grouping);
      state.groupingJob = id;
    }
  }

  ProgressClock progress{Clock::now(), Clock::now()};
  NestSearch search = initNestSearch(parts, job.sheet, job.settings, job.maxSheets, kNestSeed);
  // The search sees only cancelling and superseding. stopRequested is read in the improvement loop
  // alone, which is why stopNest lets the greedy pass run to its end.
  const NestStopFn stop = nestCancelled;
  for (;;) {
    if (hook) hook(nwGreedyStep, id);
    if (!greedyStep(search, stop)) break;
    if (progress.due()) postNestResult(state, id, greedyResult(search), false, progress);
  }
  if (!state.cancelRequested.load() && isCurrent(state, id)) {
    postNestResult(state, id, search.hasBest ? search.best : search.current, true, progress);
  }

  if (job.timeBudget < 0) return;
  const Clock::time_point start = Clock::now();
  // Without a ready sheet or a complete greedy nest no trial can run, so the
  // phase ends at once rather than waiting out the budget.
  if (!search.sheet.ready || !search.hasBest) return;
  for (;;) {
    if (state.stopRequested.load() || state.cancelRequested.load() || !isCurrent(state, id) ||
        parts.size() < 2) {
      return;
    }
    // The budget is in seconds and elapsed in milliseconds: 2.5 allows 2500 ms, counted from the
    // end of the greedy pass. It is tested between trials, so a trial already begun may run past
    // it.
    if (job.timeBudget != 0) {
      const double elapsed =
          std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      if (!(1000.0 * job.timeBudget > elapsed)) return;
    }
    if (hook) hook(nwSearchStep, id);
    if (searchStep(search, stop)) {
      postNestResult(state, id, search.best, true, progress);
    } else if (!nestCancelled() && progress.due()) {
      postNestResult(state, id, search.current, false, progress);
    }
  }
}

// The first line of an error's text.
std::string oneLine(const char* text) {
  // Never returns an empty string, since nestWorker takes an empty failure to mean success.
  std::string line(text);
  const std::size_t end = line.find('\n');
  if (end != std::string::npos) line.resize(end);
  return line.empty() ? std::string("nest: the job failed") : line;
}

void nestWorker(NestWorkerState& state) {
  for (;;) {
    NestJob job;
    std::int64_t id = 0;
    NestWorkerHook hook;
    {
      std::unique_lock<std::mutex> held(state.lock);
      // The condition also covers a post made before the thread got here. Quitting wins over a
      // waiting job, which is then dropped.
      state.wake.wait(held, [&] { return state.jobPosted || state.quitting; });
      if (state.quitting) return;
      state.jobPosted = false;
      job = std::move(state.jobSlot);
      state.jobSlot = NestJob{};
      // Read under the same lock as the slot, so the id belongs to the job just taken. If jobs 1
      // and 2 are posted before the thread wakes, it runs 2 and job 1 never reaches finishedJob.
      id = state.jobSerial.load();
      hook = state.hook;
    }
    tRunningJob = id;
    std::string failure;
    // A failed job must still reach finishedJob, and the thread must stay
    // ready for the next one: the error is kept for nestError.
    try {
      runNestJob(state, job, id, hook);
    } catch (const std::exception& e) {
      failure = oneLine(e.what());
    } catch (...) {
      failure = "nest: the job failed";
    }
    // Stored before finishedJob changes, so a caller that sees the job finished also finds its
    // error.
    if (!failure.empty()) {
      std::lock_guard<std::mutex> held(state.lock);
      state.errorText = failure;
      state.errorJob = id;
    }
    job = NestJob{};
    state.finishedJob.exchange(id);
  }
}

}  // namespace

std::int64_t postNestJob(NestJob&& job) {
  NestJob taken = std::move(job);
  job = NestJob{};
  NestWorkerState& state = workerState();
  std::int64_t id = 0;
  {
    std::lock_guard<std::mutex> held(state.lock);
    if (!state.threadStarted) {
      try {
        state.thread = std::thread(nestWorker, std::ref(state));
      } catch (const std::system_error& e) {
        throw OSError(std::string("nest: cannot start the worker thread: ") + e.what(),
                      e.code().value());
      }
      state.threadStarted = true;
    }
    state.jobSlot = std::move(taken);
    state.jobPosted = true;
    state.stopRequested.exchange(false);
    // A former job may not have noticed its cancel yet; the serial raised next ends it all the
    // same.
    state.cancelRequested.exchange(false);
    id = state.jobSerial.fetch_add(1) + 1;
    state.latestCount = 0;
    state.bestCount = 0;
    state.latestSeen = 0;
    state.bestSeen = 0;
    state.groupingJob = 0;
  }
  state.wake.notify_one();
  return id;
}

void cancelNestWorker() { workerState().cancelRequested.exchange(true); }

void stopNest() { workerState().stopRequested.exchange(true); }

// Holds for the last finished job only: an older id gives false again once a later job ends.
bool nestFinished(std::int64_t jobId) { return workerState().finishedJob.load() == jobId; }

bool takeNestGrouping(std::int64_t jobId, NestGrouping& out) {
  NestWorkerState& state = workerState();
  std::lock_guard<std::mutex> held(state.lock);
  if (jobId == 0 || state.groupingJob != jobId) return false;
  out = state.grouping;
  state.groupingJob = 0;
  return true;
}

// Several posts between two polls yield just the last one. A final post fills both slots, so the
// mask is 1 + 256 = 257; an output whose bit is clear is left untouched.
std::uint16_t pollNestResults(NestResult& latest, NestResult& best) {
  NestWorkerState& state = workerState();
  std::lock_guard<std::mutex> held(state.lock);
  std::uint16_t mask = 0;
  if (state.latestCount != state.latestSeen) {
    latest = state.latest;
    state.latestSeen = state.latestCount;
    mask |= kNestLatestCopied;
  }
  if (state.bestCount != state.bestSeen) {
    best = state.best;
    state.bestSeen = state.bestCount;
    mask |= kNestBestCopied;
  }
  return mask;
}

std::string nestError(std::int64_t jobId) {
  NestWorkerState& state = workerState();
  std::lock_guard<std::mutex> held(state.lock);
  return jobId != 0 && state.errorJob == jobId ? state.errorText : std::string();
}

bool nestCancelled() {
  const NestWorkerState& state = workerState();
  return state.cancelRequested.load() || state.jobSerial.load() != tRunningJob;
}

void setNestWorkerHook(NestWorkerHook hook) {
  NestWorkerState& state = workerState();
  std::lock_guard<std::mutex> held(state.lock);
  state.hook = std::move(hook);
}

}  // namespace torlen
