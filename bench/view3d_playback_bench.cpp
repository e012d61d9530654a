// The preview's playback on llvmpipe. Goals: run to end, from the request to done, takes at most
// 1 / 0.8 of an unthrottled advanceStockSim loop over the same queue on a 1000 x 1000 stock
// (both height fields read back and compared first); play's own work over the advanceStockSim
// calls it makes is at most 5 % of its CPU time, with the GPU time a frame reported against the
// aim of 8 ms a tick; the vector overlay's key of 2,000 objects of 100 vertices costs at most
// 0.5 ms a still frame. PLAYBACK_MOVES (default 1000000) shortens the job for a quick run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "document/document.h"
#include "finishing_raster.h"
#include "geometry/path/path_types.h"
#include "offscreen_gl.h"
#include "simulation/stock/readback.h"
#include "simulation/stock/stock_sim.h"
#include "state/app_state.h"
#include "ui/core/context.h"
#include "views/view3d/design_overlays.h"
#include "views/view3d/playback.h"
#include "views/view3d/scene_cache.h"

namespace torlen {
namespace {

double nowMs() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::int64_t playbackMoves() {
  const char* text = std::getenv("PLAYBACK_MOVES");
  return text && *text ? std::max<std::int64_t>(1000, std::atoll(text)) : 1000000;
}

// 300 x 150 mm at 1000 cells on the long side, the finishing raster split into 50 toolpaths.
StockSim playbackJob() {
  StockSim sim = newStockSim({0, 0}, 300, 150, -20, 0, 1000);
  restartStockSim(*sim);
  Toolpath all = bench::finishingRaster(playbackMoves());
  const std::size_t per = (all.moves.size() + 49) / 50;
  for (std::size_t first = 0; first < all.moves.size(); first += per) {
    Toolpath part = all;
    part.moves.assign(
        all.moves.begin() + static_cast<std::ptrdiff_t>(first),
        all.moves.begin() + static_cast<std::ptrdiff_t>(std::min(all.moves.size(), first + per)));
    queueToolpath(*sim, part, {0.8f, 0.3f, 0.2f});
  }
  return sim;
}

AppStateRef playbackApp(const StockSim& sim) {
  AppStateRef app = newAppState(nullptr);
  app->ui = std::make_shared<UiContext>();
  app->ui->dt = 1.0 / 60;
  app->simulation.stock = sim;
  return app;
}

void BM_RunToEnd(benchmark::State& state) {
  bench::startOffscreenGl();
  StockSim peer = playbackJob();
  StockSim sim = playbackJob();
  AppStateRef app = playbackApp(sim);
  ensureViewTargets(*app, 64, 64, false);
  for (auto _ : state) {
    restartStockSim(*peer);
    gpuFinish();
    const double t0 = nowMs();
    advanceStockSim(*peer, -1);
    gpuFinish();
    const double t1 = nowMs();
    restartStockSim(*sim);
    gpuFinish();
    app->view3D.simRunToEnd = true;
    std::int64_t frames = 0;
    const double t2 = nowMs();
    while (app->view3D.simRunToEnd) {
      simPlaybackStep(*app);
      frames += 1;
    }
    gpuFinish();
    const double t3 = nowMs();
    if (readSimHeights(*peer) != readSimHeights(*sim)) state.SkipWithError("height fields differ");
    state.counters["segments"] = static_cast<double>(simMoveCount(*sim));
    state.counters["peer_ms"] = t1 - t0;
    state.counters["run_to_end_ms"] = t3 - t2;
    state.counters["peer_over_ours"] = (t1 - t0) / (t3 - t2);
    state.counters["frames"] = static_cast<double>(frames);
    state.counters["budget"] = static_cast<double>(app->view3D.simBudget);
  }
}
BENCHMARK(BM_RunToEnd)->Iterations(1)->Unit(benchmark::kMillisecond);

// Play at the preview's default pace for 600 frames: the step's CPU time over the time of the
// cutting it asks for.
void BM_Play(benchmark::State& state) {
  bench::startOffscreenGl();
  StockSim sim = playbackJob();
  AppStateRef app = playbackApp(sim);
  ensureViewTargets(*app, 64, 64, false);
  for (auto _ : state) {
    restartStockSim(*sim);
    gpuFinish();
    app->simulation.speed = 2000;
    playSimulation(*app);
    double stepMs = 0, gpuMs = 0;
    std::int64_t frames = 0;
    const std::clock_t c0 = std::clock();
    for (; frames < 600 && app->simulation.playing; ++frames) {
      const double t = nowMs();
      simPlaybackStep(*app);
      stepMs += nowMs() - t;
      gpuMs +=
          sceneCache3D(*app)->simulationTimer ? sceneCache3D(*app)->simulationTimer->lastMs : 0;
    }
    gpuFinish();
    const double cpuMs = 1000.0 * static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC;
    state.counters["frames"] = static_cast<double>(frames);
    state.counters["step_ms_avg"] = stepMs / static_cast<double>(frames);
    state.counters["advance_ms_avg"] = app->view3D.simStepMsAverage;
    state.counters["cpu_ms"] = cpuMs;
    state.counters["gpu_ms_per_frame"] = gpuMs / static_cast<double>(frames);
  }
}
BENCHMARK(BM_Play)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_VectorOverlayKey(benchmark::State& state) {
  AppStateRef app = newAppState(nullptr);
  DocumentPtr doc = newDocument();
  doc->job.width = doc->baseWidth = 1000;
  doc->job.height = doc->baseHeight = 1000;
  for (std::int64_t i = 0; i < 2000; ++i) {
    auto o = std::make_shared<DocObject>();
    o->id = i + 1;
    for (int k = 0; k < 100; ++k) {
      Vertex v;
      v.p = {static_cast<double>(i % 50) * 20 + 5 * std::cos(k * 0.0628),
             static_cast<double>(i / 50) * 20 + 5 * std::sin(k * 0.0628)};
      o->path.verts.push_back(v);
    }
    o->path.closed = true;
    doc->objects.push_back(o);
  }
  app->doc = doc;
  for (auto _ : state) benchmark::DoNotOptimize(vectorOverlayKey(*app, false));
}
BENCHMARK(BM_VectorOverlayKey)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace torlen

BENCHMARK_MAIN();
