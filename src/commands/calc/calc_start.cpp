// Starting calculations: jobs from stored settings, the rest-stock pre-pass drawn a step per
// frame on the UI thread, the hand-over to the command worker, and the chained calculations.

#include <algorithm>
#include <charconv>
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "base/errors.h"
#include "commands/calc/calc.h"
#include "commands/calc/calc_steps.h"
#include "commands/toolpaths/toolpath_commands.h"
#include "document/change_counters.h"
#include "document/document.h"
#include "document/sheets.h"
#include "document/stock.h"
#include "gpu/gpu.h"
#include "gpu/gpu_errors.h"
#include "simulation/stock/stock_sim.h"
#include "state/app_state.h"
#include "toolpaths/machining_time.h"
#include "toolpaths/progress.h"
#include "toolpaths/toolpath_bounds.h"

namespace torlen {

// What the UI thread keeps of the calculation between frames.
struct CalcStartState {
  std::vector<CalcJob> jobs;  // the pending start
  // Setups, jobs and pendingOps share one index: entry i of each belongs to the same calculation.
  std::vector<RestSimSetup> setups;
  std::vector<CalcOp> pendingOps;
  bool prePassPending = false;
  std::size_t prePassNext = 0;
  // Finished grids by stock key, so that jobs cutting from the same stock share one simulation. A
  // null entry records that there is no grid to be had, which differs from a key not tried yet.
  std::map<std::uint64_t, HeightGridRef> restGridCache;
  RestSimRunRef restSimRun;
  // The operations after the hand-over to the worker. Code that looks up an operation picks this
  // list or pendingOps by prePassPending.
  std::vector<CalcOp> runningOps;
  bool openViewAfterCalc = false;
};

namespace {

constexpr double kMinStepBudgetMs = 6;
constexpr double kMaxStepBudgetMs = 40;
constexpr std::int64_t kMinRestBatch = 64;

// The state is created on first use and stays with the app's queue from then on.
CalcStartState& calcStart(AppState& app) {
  if (!app.calcQueue.start) app.calcQueue.start = std::make_shared<CalcStartState>();
  return *app.calcQueue.start;
}

// A const app cannot be given a state, so before the first start readers see a shared empty one
// with nothing pending.
const CalcStartState& calcStart(const AppState& app) {
  static const CalcStartState kNotStarted;  // constant: read before the first start
  return app.calcQueue.start ? *app.calcQueue.start : kNotStarted;
}

// Only differences between two readings mean anything, as the clock's starting point is arbitrary.
double steadyMs() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void dropRestSimRun(CalcStartState& s) {
  if (s.restSimRun) destroyRestSimRun(*s.restSimRun);
  s.restSimRun.reset();
}

// The job goes on without the rest stock it needs only as a failure: a rest toolpath would cut
// its whole area and a draped one would stay flat.
void failPrePassJob(CalcStartState& s, std::size_t i, const std::string& reason) {
  dropRestSimRun(s);
  CalcOp& op = s.pendingOps[i];
  // Stopping the operation makes stepCalcStart skip it and later sends the job to the worker with
  // its stop flag set.
  op.stopped = true;
  op.error = "the stock left by earlier toolpaths could not be simulated (" + reason + ")";
}

struct BuiltJobs {
  std::vector<CalcJob> jobs;
  std::vector<RestSimSetup> setups;
  std::vector<CalcOp> ops;
};

// The three lists grow together, so a toolpath without valid settings is left out of all of them
// and the indices keep matching.
BuiltJobs buildJobs(AppState& app, std::span<const ToolpathPtr> toolpaths) {
  BuiltJobs built;
  for (const ToolpathPtr& t : toolpaths) {
    OpSettings settings = toolpathOpParams(app, *t);
    if (!settings.valid) continue;
    RestSimSetup setup;
    CalcJob job;
    prepareCalcJob(app, settings.kind, settings.params, settings.sourceIds, t->id, setup, job);
    CalcOp op;
    op.kind = settings.kind;
    // The settings are moved only after prepareCalcJob has read them, and the stock key is copied
    // before the job itself moves.
    op.params = std::move(settings.params);
    op.toolpathId = t->id;
    op.stockKey = job.stockKey;
    built.jobs.push_back(std::move(job));
    built.setups.push_back(std::move(setup));
    built.ops.push_back(std::move(op));
  }
  return built;
}

bool startBuilt(AppState& app, BuiltJobs built, const std::string& label) {
  try {
    return startCalculation(app, std::move(built.jobs), std::move(built.setups),
                            std::move(built.ops), label, false);
  } catch (const ValueError& e) {
    showStatus(app, std::string("Toolpath failed: ") + e.what());
    return false;
  }
}

bool containsId(const std::vector<std::int64_t>& ids, std::int64_t id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

}  // namespace

// Scales the last batch to fit the time budget. With a batch of 200, 200 moves in 4 ms and a
// budget of 20 ms, 1000 are wanted but doubling caps it at 400; at 40 ms the result is 100. The
// lower limit is 64, and a measurement without moves or time keeps the batch.
std::int64_t nextRestSimBatch(std::int64_t batch, std::int64_t moves, double ms, double budgetMs) {
  if (moves <= 0 || !(ms > 0)) return batch;
  const double wanted = static_cast<double>(moves) * budgetMs / std::max(ms, 0.05);
  // Taking at least 64 here keeps the ceiling at 128 or more, above the lower limit, as std::clamp
  // requires.
  const double ceiling = 2.0 * static_cast<double>(std::max(batch, kMinRestBatch));
  return static_cast<std::int64_t>(std::clamp(wanted, static_cast<double>(kMinRestBatch), ceiling));
}

// Gives the step a share of the time since the last one, held between 6 and 40 ms. At a share of
// 0.5, 16 ms gives 8, 10 ms gives 6 and 100 ms gives 40. The first step has no interval to go by
// and gets the minimum.
double restSimBudget(double share, double sinceLastMs, bool hasLast) {
  if (share <= 0 || !hasLast) return kMinStepBudgetMs;
  return std::clamp(sinceLastMs * share, kMinStepBudgetMs, kMaxStepBudgetMs);
}

// Draws one batch and returns true when the stock can be read, false when the caller should come
// back in a later frame. The batch size is adjusted after each measured step.
bool stepRestSim(RestSimRun& run, double share) {
  if (!run.sim) return true;  // stamped at the start
  StockSimObject& sim = *run.sim;
  if (isSimDone(sim)) return true;
  const double now = steadyMs();
  // A lastStep of 0 means that no step has run yet.
  const double budget = restSimBudget(share, now - run.lastStep, run.lastStep > 0);
  run.lastStep = now;
  const bool timed = run.timer && run.timer->works;
  // While the timer is still busy nothing is drawn, and the frame goes on without waiting for the
  // GPU.
  if (timed && gpuTimerBusy(run.timer)) return false;
  // Without a timer the GPU is drained before and after drawing, so that the clock measures this
  // batch and not work queued earlier.
  if (!timed) gpuFinish();
  const std::int64_t left = simMoveCount(sim) - sim.drawnCount;
  // At least one move is asked for even if the batch is 0, and the upper bound is never below the
  // lower one.
  const std::int64_t n = std::clamp<std::int64_t>(run.batch, 1, std::max<std::int64_t>(left, 1));
  const double drawStart = steadyMs();
  startGpuTimer(run.timer, n);
  const std::int64_t drawn = advanceStockSim(sim, n);
  stopGpuTimer(run.timer);
  // Moves the simulation cannot draw (a toolpath without a tool) would hold the pre-pass for
  // ever: the stock stands as drawn so far.
  if (drawn == 0) return true;
  std::int64_t moves = 0;
  double ms = 0;
  if (timed) {
    // The tag is the move count given when a measurement started, so moves and milliseconds are
    // read as a pair and not mixed with the count of the current batch.
    moves = run.timer->lastTag;
    ms = run.timer->lastMs;
  } else {
    gpuFinish();
    moves = n;
    ms = steadyMs() - drawStart;
  }
  run.batch = nextRestSimBatch(run.batch, moves, ms, budget);
  return isSimDone(sim);
}

// Returns false and leaves the queue untouched if a calculation is running or there are no jobs.
// Otherwise it takes over the lists, marks the queue as running and takes the first step at once.
bool startCalculation(AppState& app, std::vector<CalcJob> jobs, std::vector<RestSimSetup> setups,
                      std::vector<CalcOp> ops, const std::string& label, bool openView) {
  CalcQueueState& q = app.calcQueue;
  if (q.calcRunning) {
    showStatus(app, "Still calculating " + q.calcLabel + "; please wait");
    return false;
  }
  if (jobs.empty()) return false;
  app.command.replacedToolpathIds.clear();
  CalcStartState& s = calcStart(app);
  for (std::size_t i = 0; i < ops.size() && i < jobs.size(); ++i) {
    CalcOp& op = ops[i];
    op.sourceIds = jobs[i].sourceIds;
    op.sheet = app.doc->activeSheet;
    op.side = app.doc->activeSide;
    const std::int64_t h = opSourceHash(app, op);
    // The hash is what checkStaleCalcJobs later compares with. 0 means none yet, and that function
    // then fills it in.
    op.sourceHash = h == kNoSourceHash ? 0 : h;
  }
  // Shorter lists are padded, so stepCalcStart can index all three by job number.
  setups.resize(jobs.size());
  ops.resize(jobs.size());
  s.jobs = std::move(jobs);
  s.setups = std::move(setups);
  s.pendingOps = std::move(ops);
  s.restGridCache.clear();
  dropRestSimRun(s);
  q.calcReason.clear();
  q.calcRunning = true;
  s.prePassNext = 0;
  s.prePassPending = true;
  s.openViewAfterCalc = openView;
  q.calcLabel = label;
  app.redrawRequest = true;
  // When no job needs simulated stock, the jobs are already posted before this call returns.
  stepCalcStart(app);
  return true;
}

// Works through the jobs until a simulation needs another frame, then returns with prePassNext and
// restSimRun kept for the next call. Once every job is dealt with, all of them go to the worker
// together.
void stepCalcStart(AppState& app) {
  CalcStartState& s = calcStart(app);
  if (!s.prePassPending) return;
  while (s.prePassNext < s.jobs.size()) {
    const std::size_t i = s.prePassNext;
    CalcJob& job = s.jobs[i];
    if (!s.setups[i].needsSim || s.pendingOps[i].stopped) {
      dropRestSimRun(s);
      ++s.prePassNext;
      continue;
    }
    const auto cached = s.restGridCache.find(job.stockKey);
    if (cached != s.restGridCache.end()) {
      // A null entry lets the job go on without a grid.
      if (cached->second) setJobStockGrid(job, cached->second.get());
      ++s.prePassNext;
      continue;
    }
    try {
      if (!s.restSimRun) {
        s.restSimRun = startRestSim(s.setups[i]);
        if (!s.restSimRun) {
          s.restGridCache[job.stockKey] = nullptr;
          // The job number is not advanced here: the next round finds the null entry just stored
          // and moves on from there.
          continue;
        }
      }
      if (!stepRestSim(*s.restSimRun, 0.5)) return;
      // The grid must be read before the run that drew it is destroyed.
      const HeightGridRef grid = restSimGrid(*s.restSimRun);
      dropRestSimRun(s);
      s.restGridCache[job.stockKey] = grid;
      setJobStockGrid(job, grid.get());
    } catch (const GpuLostError&) {
      // A lost device is no failure of this one job, so it goes to the caller with the pre-pass
      // still pending.
      throw;
    } catch (const GpuMemoryError& e) {
      // The failure is not cached, so a later job with the same stock key tries the simulation
      // again.
      failPrePassJob(s, i, e.what());
    } catch (const ValueError& e) {
      failPrePassJob(s, i, e.what());
    }
    ++s.prePassNext;
  }
  s.prePassPending = false;
  s.setups.clear();
  s.restGridCache.clear();
  s.runningOps = std::move(s.pendingOps);
  s.pendingOps.clear();
  checkOpStop(0);
  app.calcQueue.calcProgressShown = 0;
  std::vector<std::uint8_t> stopFlags;
  stopFlags.reserve(s.runningOps.size());
  // Stopped jobs are posted with a flag rather than removed, so that job numbers stay the same on
  // the worker and in runningOps.
  for (const CalcOp& op : s.runningOps) stopFlags.push_back(op.stopped ? 1 : 0);
  postCalcJobs(app, std::move(s.jobs), std::move(stopFlags));
  s.jobs.clear();
  app.redrawRequest = true;
}

bool calcPrePassPending(const AppState& app) { return calcStart(app).prePassPending; }

std::vector<CalcOp> takeRunningCalcOps(AppState& app) {
  std::vector<CalcOp> ops = std::move(calcStart(app).runningOps);
  // A moved-from vector has no promised content; clearing it makes a second call return an empty
  // list.
  calcStart(app).runningOps.clear();
  return ops;
}

bool openViewAfterCalc(const AppState& app) { return calcStart(app).openViewAfterCalc; }

CalcStatusInput calcStatusInput(const AppState& app) {
  const CalcStartState& s = calcStart(app);
  CalcStatusInput in;
  in.busy = app.calcQueue.calcRunning;
  in.busyLabel = app.calcQueue.calcLabel;
  in.prePass = s.prePassPending;
  // Names and stop marks come from the list of the current phase, so their positions are the
  // indices that stopCalcJob accepts.
  const std::vector<CalcOp>& ops = s.prePassPending ? s.pendingOps : s.runningOps;
  for (const CalcOp& op : ops) {
    in.names.push_back(op.params.name);
    in.cancelled.push_back(op.stopped);
  }
  in.prePassIndex = static_cast<std::int64_t>(s.prePassNext);
  if (s.prePassPending && s.restSimRun && s.restSimRun->sim)
    in.simFraction = simProgress(*s.restSimRun->sim);
  if (!s.prePassPending) {
    in.done = calcDoneCount(app);
    in.workerProgress = opProgress();
  }
  return in;
}

std::vector<std::int64_t> calcJobToolpathIds(const AppState& app) {
  const CalcStartState& s = calcStart(app);
  std::vector<std::int64_t> ids;
  // A form's job without a toolpath of its own replaces the toolpath the form edits.
  for (const CalcOp& op : s.prePassPending ? s.pendingOps : s.runningOps)
    ids.push_back(op.toolpathId != 0 ? op.toolpathId : op.params.toolpathId);
  return ids;
}

// The filters add up: a toolpath must pass each one that is set, and an empty ids list sets no
// limit.
bool recalculateToolpaths(AppState& app, bool staleOnly, bool flaggedOnly,
                          const std::vector<std::int64_t>& ids) {
  if (!app.doc) return false;
  std::vector<ToolpathPtr> taken;
  for (const ToolpathPtr& t : app.doc->toolpaths) {
    if (!t) continue;
    // With staleOnly, toolpaths that have moves are left alone, and so are those marked
    // restEmptied although they have none.
    if (staleOnly && (!t->moves.empty() || t->restEmptied)) continue;
    if (flaggedOnly && t->needsCalc == 0) continue;
    if (!ids.empty() && !containsId(ids, t->id)) continue;
    taken.push_back(t);
  }
  CalcSplit split = splitCalcList(app, taken);
  BuiltJobs built;
  try {
    built = buildJobs(app, split.now);
  } catch (const ValueError& e) {
    showStatus(app, std::string("Toolpath failed: ") + e.what());
    return false;
  }
  if (built.jobs.empty()) return false;
  // The label counts the deferred toolpaths too: two started now and three waiting read as five.
  const std::string label =
      std::to_string(built.jobs.size() + split.deferredIds.size()) + " toolpath(s)";
  if (!startBuilt(app, std::move(built), label)) return false;
  // Stored only after a successful start, so a refused one leaves the ids of the running
  // calculation alone. calculateAfter picks them up.
  app.calcQueue.pendingCalcIds = std::move(split.deferredIds);
  return true;
}

// Starts what depends on finished toolpaths. Deferred ids are taken without further test; other
// projected or rest toolpaths only if a calculated one lies before them and their stock key has
// changed.
bool calculateAfter(AppState& app, const std::vector<std::int64_t>& calculatedIds) {
  std::vector<std::int64_t> pending = std::move(app.calcQueue.pendingCalcIds);
  app.calcQueue.pendingCalcIds.clear();
  if ((pending.empty() && calculatedIds.empty()) || !app.doc) return false;
  std::vector<ToolpathPtr> taken;
  for (const ToolpathPtr& t : app.doc->toolpaths) {
    if (!t || !isProjectedOrRested(*t)) continue;
    if (containsId(pending, t->id)) {
      taken.push_back(t);
      continue;
    }
    std::vector<ToolpathPtr> before = otherSideToolpaths(app, t->side, t->sheet);
    for (ToolpathPtr& p : toolpathsBeforeGroup(app, t->side, t->sheet, calcGroupOf(*t)))
      before.push_back(std::move(p));
    const bool follows = std::any_of(before.begin(), before.end(), [&](const ToolpathPtr& p) {
      return containsId(calculatedIds, p->id);
    });
    // The key comparison stops the chain where the stock before a toolpath is still the one it was
    // calculated from.
    if (follows && stockKeyBefore(app, *t) != t->dependencyHash) taken.push_back(t);
  }
  CalcSplit split = splitCalcList(app, taken);
  BuiltJobs built;
  try {
    built = buildJobs(app, split.now);
  } catch (const ValueError& e) {
    showStatus(app, std::string("Toolpath failed: ") + e.what());
    return false;
  }
  if (built.jobs.empty()) return false;
  const std::string label = std::to_string(built.jobs.size()) + " toolpath(s) after it";
  if (!startBuilt(app, std::move(built), label)) {
    // A refused start puts the waiting ids back, so a later call can still take them.
    app.calcQueue.pendingCalcIds = std::move(pending);
    return false;
  }
  app.calcQueue.pendingCalcIds = std::move(split.deferredIds);
  return true;
}

// Reads a comma-separated list and drops items that are not whole numbers: "12,abc,,-3" gives {12,
// -3}.
std::vector<std::int64_t> spoilboardActionIds(std::string_view list) {
  std::vector<std::int64_t> ids;
  while (true) {
    const std::size_t comma = list.find(',');
    const std::string_view item = list.substr(0, comma);
    std::int64_t id = 0;
    const char* end = item.data() + item.size();
    const bool digits = !item.empty() && std::all_of(item.begin(), item.end(), [](char c) {
      return (c >= '0' && c <= '9') || c == '-';
    });
    if (digits) {
      const auto [ptr, ec] = std::from_chars(item.data(), end, id);
      // The number must fill the item, so "5-2" is dropped although its characters pass the test
      // above, and so is a value too large for 64 bits.
      if (ec == std::errc() && ptr == end) ids.push_back(id);
    }
    // The end must be tested before the prefix is removed: npos + 1 wraps to 0, and the loop would
    // read the last item for ever.
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return ids;
}

void setSpoilboardChoice(AppState& app, const std::vector<std::int64_t>& ids, std::int64_t mode) {
  if (!app.doc || (mode != sbCut && mode != sbStop)) return;
  std::vector<std::int64_t> changed;
  for (const ToolpathPtr& t : app.doc->toolpaths) {
    if (!t || !containsId(ids, t->id)) continue;
    t->spoilBoard = static_cast<SpoilBoardAction>(mode);
    if (mode != sbStop) continue;
    // The bottom comes from the toolpath's own sheet, which need not be the active one.
    const double bottom = stockBottomZ(sheetJobSetup(*app.doc, t->sheet));
    // Only toolpaths whose moves were really changed go on to the new times and the follow-up
    // calculation.
    if (!clampToolpathFloor(*t, bottom)) continue;
    touchToolpathMoves(*t);
    updateToolpathSeconds(*t, app.settings.rapidRate);
    app.command.spoilboardDepths.erase(t->id);
    changed.push_back(t->id);
  }
  markToolpathEdit(*app.doc);
  if (!changed.empty()) {
    app.command.toolpathDrawingsStale = true;
    app.command.toolpathGeometryStale = true;
    app.command.simulationStale = true;
    // Shallower cuts leave other stock behind, so toolpaths that build on the changed ones are
    // calculated again.
    calculateAfter(app, changed);
  }
  showStatus(app, mode == sbStop ? "Stopped at the material bottom"
                                 : "Cutting into the spoilboard as programmed");
}

// ---- Keeping calculations current ----

void stopCalcJob(AppState& app, std::int64_t index) {
  CalcStartState& s = calcStart(app);
  std::vector<CalcOp>& ops = s.prePassPending ? s.pendingOps : s.runningOps;
  if (index < 0 || index >= static_cast<std::int64_t>(ops.size())) return;
  CalcOp& op = ops[static_cast<std::size_t>(index)];
  if (op.stopped) return;
  op.stopped = true;
  if (!s.prePassPending) {
    // After the hand-over the worker has to be told; before it the flag is enough, since
    // stepCalcStart skips stopped operations.
    stopCalcJobOnWorker(app, index);
    return;
  }
  // The stock drawn for this job is dropped at once; a later job of the same stock draws anew.
  if (static_cast<std::size_t>(index) == s.prePassNext) dropRestSimRun(s);
}

void stopAllCalcJobs(AppState& app, const std::string& reason) {
  if (!app.calcQueue.calcRunning) return;
  // The reason is set before the jobs are stopped. Stopping only marks operations, so the count
  // taken below stays valid.
  app.calcQueue.calcReason = reason;
  CalcStartState& s = calcStart(app);
  const std::size_t n = (s.prePassPending ? s.pendingOps : s.runningOps).size();
  for (std::size_t i = 0; i < n; ++i) stopCalcJob(app, static_cast<std::int64_t>(i));
}

// Stops each job whose source hash no longer matches the one kept at its start. Hashes of 0 are
// not compared: a missing new one is passed over, a missing old one is replaced.
void checkStaleCalcJobs(AppState& app) {
  const CalcQueueState& q = app.calcQueue;
  if (!q.calcRunning || q.calcPurpose == "load") return;
  CalcStartState& s = calcStart(app);
  std::vector<CalcOp>& ops = s.prePassPending ? s.pendingOps : s.runningOps;
  for (std::size_t i = 0; i < ops.size(); ++i) {
    if (ops[i].stopped) continue;
    const std::int64_t h = opSourceHash(app, ops[i]);
    if (h == 0) continue;
    if (ops[i].sourceHash == 0) {
      ops[i].sourceHash = h;
      continue;
    }
    if (h == ops[i].sourceHash) continue;
    app.calcQueue.calcReason = "changed while calculating";
    stopCalcJob(app, static_cast<std::int64_t>(i));
  }
}

void watchMovePreferences(AppState& app) {
  CalcQueueState& q = app.calcQueue;
  const CutOrderOptions& now = app.settings.pathOpt;
  // The first call only records the preferences, so that starting the program does not count as a
  // change.
  if (!q.movePreferencesSeen) {
    q.seenMovePreferences = now;
    q.movePreferencesSeen = true;
    return;
  }
  const CutOrderOptions& seen = q.seenMovePreferences;
  // Compared field by field: an option missing from this list would change without a
  // recalculation.
  const bool same = seen.stayDown == now.stayDown && seen.lowLifts == now.lowLifts &&
                    seen.areaFirst == now.areaFirst && seen.partsFirst == now.partsFirst &&
                    seen.rapidDown == now.rapidDown && seen.mergeLines == now.mergeLines &&
                    seen.fitArcs == now.fitArcs && seen.gap == now.gap;
  // While a calculation runs the change is not recorded, so a call after it still sees the
  // difference and acts on it.
  if (same || q.calcRunning || q.calcPurpose == "load") return;
  // Recorded before the start, so one change leads to one attempt even if nothing could be
  // started.
  q.seenMovePreferences = now;
  if (!app.doc || app.doc->toolpaths.empty()) return;
  if (recalculateToolpaths(app, false, false, {}))
    showStatus(app, "Recalculating the toolpaths with the new toolpath move preferences");
}

}  // namespace torlen
