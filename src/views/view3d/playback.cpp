/*
 * Advances the stock simulation by one frame's share of segments and keeps the tool position in
 * step. simPlaybackStep picks seek, run to the end or play, and whole segments are cut through
 * timedSimAdvance. Seek and run size their steps by the measured budget of updateSimBudget; play
 * sizes them by path length and speed. The three share the partial cut in View3DState, which
 * counts only while simPartialIndex equals the simulation's drawnCount, the index of the next
 * segment to cut.
 */
#include "views/view3d/playback.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "commands/toolpaths/toolpath_commands.h"
#include "gpu/gpu.h"
#include "simulation/stock/checkpoints.h"
#include "simulation/stock/stock_sim.h"
#include "state/app_state.h"
#include "ui/core/context.h"
#include "views/view3d/scene_cache.h"

namespace torlen {
namespace {

GpuTimer simulationTimer(const AppState& app) {
  const std::shared_ptr<SceneCache3D>& cache = sceneCache3D(app);
  return cache ? cache->simulationTimer : GpuTimer{};
}

bool timerWorks(const GpuTimer& timer) { return timer && timer->works; }

void clearPartial(View3DState& v) {
  v.simPartialIndex = -1;
  v.simPartialFraction = 0;
}

double frameDt(const AppState& app) {
  const double dt = app.ui ? app.ui->dt : 0;
  return std::isfinite(dt) ? dt : 0;
}

// The 1/60-second ticks of frame time left after the last measured GPU work, 1 to 8.
double gpuTicks(const AppState& app) {
  const GpuTimer timer = simulationTimer(app);
  const double ms = timerWorks(timer) ? timer->lastMs : app.view3D.simStepMs;
  // With a 1/30 s frame and 8 ms of measured work, (0.0333 - 0.008) * 60 leaves about 1.5 ticks.
  const double ticks = (frameDt(app) - ms / 1000) * 60;
  return std::isfinite(ticks) ? std::clamp(ticks, 1.0, 8.0) : 1.0;
}

// A speed of 1 or less, or one that is not a number, counts as 1.
double usableSpeed(double speed) { return speed > 1 ? speed : 1; }

// A seek may take several frames: simSeekRequest stays set until the target is reached. Going back
// is done by seekStockSim, going forward by budgeted steps.
void seekStep(AppState& app, StockSimObject& sim) {
  View3DState& v = app.view3D;
  v.simDwellLeft = 0;
  const std::int64_t length = simMoveCount(sim);
  const std::int64_t target = std::clamp<std::int64_t>(v.simSeekIndex, 0, length);
  const double wanted = std::isfinite(v.simSeekFraction) ? v.simSeekFraction : 0;
  // At the end of the queue there is no segment left to cut in part, so the fraction is 0.
  const double frac = target < length ? std::clamp(wanted, 0.0, 1.0) : 0;
  const double cur = v.simPartialIndex == sim.drawnCount ? v.simPartialFraction : 0;
  // Already there if the partial cut is no deeper than wanted; 1e-9 absorbs rounding.
  bool arrived = target == sim.drawnCount && cur <= frac + 1e-9;
  if (!arrived && target <= sim.drawnCount) {
    // At the drawn count the partial cut goes beyond the target: it must be undone.
    seekStockSim(sim, target, target == sim.drawnCount && cur > frac);
    clearPartial(v);
    // Should the seek stop short of the target, the budgeted advance below continues from there.
    arrived = sim.drawnCount == target;
  }
  // While a measurement is pending nothing more is cut; the redraw requested below brings the next
  // try.
  if (!arrived && !gpuTimerPending(simulationTimer(app))) {
    updateSimBudget(app, gpuTicks(app));
    // The distance to the target caps the step: with a budget of 500 and 120 segments to go, 120
    // are cut.
    timedSimAdvance(
        app, sim, std::min(std::max<std::int64_t>(v.simBudget, 1), target - sim.drawnCount), true);
    arrived = sim.drawnCount >= target;
  }
  if (arrived) {
    // Drawn when the segment is new or the cut goes deeper; a shallower fraction would add
    // nothing.
    if (frac > 0 && (v.simPartialIndex != target || frac > v.simPartialFraction)) {
      drawPartialSegment(sim, target, frac);
      v.simPartialIndex = target;
      v.simPartialFraction = frac;
    }
    v.simSeekRequest = false;
  }
  app.simulation.toolPos = simToolTip(app, sim);
  app.redrawRequest = true;
  v.simToolPosValid = length > 0;
}

void runToEndStep(AppState& app, StockSimObject& sim) {
  View3DState& v = app.view3D;
  v.simDwellLeft = 0;
  if (isSimDone(sim)) {
    v.simRunToEnd = false;
    return;
  }
  // Requested before the pending check, so that a frame which merely waits still leads to another.
  app.redrawRequest = true;
  if (gpuTimerPending(simulationTimer(app))) return;
  updateSimBudget(app, gpuTicks(app));
  timedSimAdvance(app, sim, v.simBudget, true);
  if (isSimDone(sim)) v.simRunToEnd = false;
}

// Spends a budget of path length: whole segments first, then dwells, then part of the next
// segment. At speed 4 and one tick the budget is 0.25 * 4 = 1. Ticks stop at 8, so a long stall
// does not make the tool leap.
void playStep(AppState& app, StockSimObject& sim) {
  View3DState& v = app.view3D;
  const double ticks = std::clamp(60 * frameDt(app), 1.0, 8.0);
  const double speed = usableSpeed(app.simulation.speed);
  double budget = 0.25 * speed * ticks;
  // Bounded before it becomes a whole number; no queue is near this long.
  const auto cap = static_cast<std::int64_t>(std::min(std::trunc(speed * ticks), 1e15));
  const std::int64_t length = simMoveCount(sim);
  if (v.simPartialIndex != sim.drawnCount) clearPartial(v);
  const bool partialUnderWay = v.simPartialIndex != -1 && v.simPartialFraction > 0;
  bool held = false;
  if (v.simDwellLeft > 0) {
    // A dwell still counts if its segment is the last one cut and the next is untouched; otherwise
    // the position has changed and the rest is dropped.
    if (v.simDwellIndex == sim.drawnCount - 1 && !partialUnderWay) {
      // Dwells are paid in length from the same budget. With 2.5 left and a budget of 1 a frame,
      // the third frame pays the last 0.5 and cuts with the other 0.5.
      const double take = std::min(budget, v.simDwellLeft);
      budget -= take;
      v.simDwellLeft -= take;
      held = v.simDwellLeft > 1e-9;
    } else {
      v.simDwellLeft = 0;
    }
  }
  if (!held) {
    std::int64_t finished = 0;
    double p = v.simPartialIndex == sim.drawnCount ? v.simPartialFraction : 0;
    for (std::int64_t i = sim.drawnCount; i < length; ++i, p = 0) {
      // Just the uncut rest is charged: a segment of length 10 that is 0.3 cut needs 7. The loop
      // header resets p to 0 for the segments after it.
      const double need = (1 - p) * segmentLength(sim, i);
      if (budget < need) break;
      budget -= need;
      finished += 1;
      const double d = segmentDwellLength(sim, i);
      if (d > 0) {
        const double t = std::min(d, budget);
        budget -= t;
        // The dwell outlasts this frame. The segments up to i are cut now, which makes i equal to
        // drawnCount - 1, as the check on the next frame expects.
        if (d - t > 1e-9) {
          v.simDwellIndex = i;
          v.simDwellLeft = d - t;
          timedSimAdvance(app, sim, finished, false);
          clearPartial(v);
          held = true;
          break;
        }
      }
      if (finished >= cap) break;
    }
    if (!held) {
      // The test matters because timedSimAdvance raises a count of 0 to 1 and would cut a segment
      // not yet paid for.
      if (finished > 0) {
        timedSimAdvance(app, sim, finished, false);
        clearPartial(v);
      }
      if (!isSimDone(sim)) {
        const double l = segmentLength(sim, sim.drawnCount);
        if (l > 0 && budget > 0) {
          // Adds to what is already cut: a budget of 2 on a length of 10 takes 0.3 to 0.5. The
          // stored fraction is 0 here unless it belongs to this segment.
          double fraction = std::min(1.0, budget / l + v.simPartialFraction);
          if (!std::isfinite(fraction)) fraction = 1;
          v.simPartialIndex = sim.drawnCount;
          v.simPartialFraction = fraction;
          drawPartialSegment(sim, sim.drawnCount, fraction);
        }
      }
    }
  }
  app.simulation.toolPos = simToolTip(app, sim);
  // No marker at the origin for an empty queue: there is no segment to place it on.
  v.simToolPosValid = length > 0;
  if (isSimDone(sim)) app.simulation.playing = false;
}

}  // namespace

// Scales the last measured step to 8 ms a tick: 100 segments in 4 ms at one tick aim at 200. The
// doubling limit keeps one very quick measurement from causing a huge next step.
void updateSimBudget(AppState& app, double ticks) {
  View3DState& v = app.view3D;
  const std::shared_ptr<SceneCache3D>& cache = sceneCache3D(app);
  if (v.simTimerReset) {
    v.simTimerReset = false;
    v.simStepMs = 0;
    if (cache) {
      freeGpuTimer(cache->simulationTimer);
      cache->simulationTimer = newGpuTimer();
    }
  }
  const GpuTimer timer = cache ? cache->simulationTimer : GpuTimer{};
  double ms = 0, n = 0;
  if (timerWorks(timer)) {
    ms = timer->lastMs;
    // The tag is the segment count given to startGpuTimer, so time and count belong to the same
    // step even if the budget has changed since.
    n = static_cast<double>(timer->lastTag);
    if (!(n > 0)) return;
  } else {
    ms = v.simStepMs;
    n = static_cast<double>(v.simBudget);
  }
  if (!(ms > 0)) return;
  const double ceiling = std::min(2.0 * static_cast<double>(std::max<std::int64_t>(v.simBudget, 1)),
                                  static_cast<double>(kSimMaxBudget));
  const double aimed = std::trunc(n * 8 * ticks / std::max(ms, 0.05));
  const double budget = std::isfinite(aimed) ? std::clamp(aimed, 1.0, ceiling) : ceiling;
  v.simBudget = static_cast<std::int64_t>(budget);
}

void timedSimAdvance(AppState& app, StockSimObject& sim, std::int64_t n, bool sync) {
  View3DState& v = app.view3D;
  const GpuTimer timer = simulationTimer(app);
  const bool works = timerWorks(timer);
  // Without a working timer, waiting first keeps earlier GPU work out of the time, and waiting
  // again afterwards includes this step's own.
  if (sync && !works) gpuFinish();
  // At least 1, so that the clamp below has a valid range even at the end of the queue.
  const std::int64_t left = std::max<std::int64_t>(1, simMoveCount(sim) - sim.drawnCount);
  const std::int64_t count = std::clamp<std::int64_t>(n, 1, left);
  const auto start = std::chrono::steady_clock::now();
  startGpuTimer(timer, count);
  advanceStockSim(sim, count);
  stopGpuTimer(timer);
  if (sync && !works) gpuFinish();
  const double t =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  // With neither a timer nor a wait, t covers just the CPU side and would mislead the budget, so
  // simStepMs keeps its value.
  if (works || sync) v.simStepMs = t;
  app.frameValues.partsNow.sim += t;
  // A running average seeded by the first time: 10 followed by a step of 20 gives 11.
  v.simStepMsAverage = v.simStepMsAverage > 0 ? 0.9 * v.simStepMsAverage + 0.1 * t : t;
}

Vec3 simToolTip(const AppState& app, const StockSimObject& sim) {
  const View3DState& v = app.view3D;
  if (v.simPartialIndex != -1 && v.simPartialIndex == sim.drawnCount && v.simPartialFraction > 0) {
    const Vec3 a = segmentStart(sim, v.simPartialIndex), b = segmentEnd(sim, v.simPartialIndex);
    // Linear between the ends: from x = 0 to 10 with 0.3 cut, the tip is at 3.
    return a + (b - a) * v.simPartialFraction;
  }
  return simToolPosition(app);
}

void simPlaybackStep(AppState& app) {
  const std::shared_ptr<StockSimObject> stock = app.simulation.stock;
  if (!stock) return;
  StockSimObject& sim = *stock;
  // The order sets the priority: a seek during play goes first, and play resumes from where it
  // ends.
  if (app.view3D.simSeekRequest)
    seekStep(app, sim);
  else if (app.view3D.simRunToEnd)
    runToEndStep(app, sim);
  else if (app.simulation.playing)
    playStep(app, sim);
}

void playSimulation(AppState& app) {
  View3DState& v = app.view3D;
  app.simulation.playing = true;
  v.simDwellLeft = 0;
  const StockSimObject* sim = app.simulation.stock.get();
  const bool queued = sim && simMoveCount(*sim) > 0;
  // Placed at once, so the marker is right before the first step has run.
  if (sim) app.simulation.toolPos = simToolTip(app, *sim);
  v.simToolPosValid = queued;
  app.redrawRequest = true;
}

bool simulationAnimating(const AppState& app) {
  if (!app.simulation.stock) return false;
  const View3DState& v = app.view3D;
  return app.simulation.playing || v.simSeekRequest || v.simRunToEnd;
}

}  // namespace torlen
