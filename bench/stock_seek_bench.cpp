// Seeking, turning over, loose pieces and part pictures of the stock simulation on llvmpipe.
// Goals: seeking back to a random point of a 1,000,000-segment job and advancing to it takes on
// average at most 1/4 of restarting and advancing from zero, with 8 checkpoints; the checkpoint
// saves add at most 10 % to a straight run; flipStock's per-cell loop takes at most 2x its
// readback; removeLoosePiece on a 2048 x 2048 grid takes at most 2x scipy.ndimage.label on the
// same grid (timed by the script, reported beside); makePictures with a 30 ms budget makes no
// call longer than 60 ms (the time to finish a 200,000-segment picture is reported), and
// pictureKey of a 1,000,000-move document is reported.
// SEEK_MOVES (default 1000000) shortens the job for a quick run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "document/document.h"
#include "finishing_raster.h"
#include "offscreen_gl.h"
#include "simulation/pictures/pictures.h"
#include "simulation/stock/stock.h"
#include "simulation/stock/stock_steps.h"
#include "state/app_state.h"

namespace torlen {
namespace {

double seekNowMs() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::int64_t seekMoves() {
  const char* text = std::getenv("SEEK_MOVES");
  return text && *text ? std::max<std::int64_t>(1000, std::atoll(text)) : 1000000;
}

StockSim seekJob(double height, std::int64_t resolution, bool checkpoints) {
  StockSim sim = newStockSim({0, 0}, 300, height, -20, 0, resolution);
  sim->noCheckpoints = !checkpoints;
  restartStockSim(*sim);
  Toolpath tp = bench::finishingRaster(seekMoves());
  queueToolpath(*sim, tp, {0.8f, 0.3f, 0.2f});
  return sim;
}

// args: grid (0: 2000 x 1000, 1: 4000 x 4000), checkpoints (0: the memory rule's count).
void BM_SeekBack(benchmark::State& state) {
  bench::startOffscreenGl();
  const bool big = state.range(0) == 1;
  const double height = big ? 300 : 150;
  const std::int64_t resolution = big ? 4000 : 2000;
  StockSim plain = seekJob(height, resolution, false);
  StockSim sim = seekJob(height, resolution, true);
  // 0: as many as the memory rule gives; else that many.
  if (state.range(1) > 0) sim->maxCheckpoints = state.range(1);
  for (auto _ : state) {
    double t0 = seekNowMs();
    restartStockSim(*plain);
    advanceStockSim(*plain, -1);
    gpuFinish();
    double t1 = seekNowMs();
    restartStockSim(*sim);
    advanceStockSim(*sim, -1);
    gpuFinish();
    double t2 = seekNowMs();
    // Random targets visited from the end backwards: every seek is a seek back.
    std::mt19937 rng(9);
    std::uniform_int_distribution<std::int64_t> at(0, simMoveCount(*sim) - 1);
    std::vector<std::int64_t> targets(6);
    for (auto& t : targets) t = at(rng);
    std::sort(targets.rbegin(), targets.rend());
    double seekMs = 0, restartMs = 0;
    for (std::int64_t target : targets) {
      double a = seekNowMs();
      seekStockSim(*sim, target, true);
      advanceStockSim(*sim, target - sim->drawnCount);
      gpuFinish();
      double b = seekNowMs();
      restartStockSim(*plain);
      advanceStockSim(*plain, target);
      gpuFinish();
      double c = seekNowMs();
      seekMs += b - a;
      restartMs += c - b;
    }
    state.counters["cells"] = static_cast<double>(sim->cols * sim->rows);
    state.counters["checkpoints"] = static_cast<double>(sim->checkpoints.size());
    state.counters["run_ms"] = t1 - t0;
    state.counters["run_with_checkpoints_ms"] = t2 - t1;
    state.counters["checkpoint_overhead"] = (t2 - t1) / (t1 - t0) - 1;
    state.counters["seek_ms_avg"] = seekMs / static_cast<double>(targets.size());
    state.counters["restart_ms_avg"] = restartMs / static_cast<double>(targets.size());
    state.counters["seek_vs_restart"] = seekMs / restartMs;
  }
}
BENCHMARK(BM_SeekBack)
    ->Args({0, 0})
    ->Args({0, 8})
    ->Args({1, 0})
    ->Args({1, 8})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// args: cells per side.
void BM_FlipStock(benchmark::State& state) {
  bench::startOffscreenGl();
  const std::int64_t n = state.range(0);
  StockSim sim = newStockSim({0, 0}, 100, 100, -10, 0, n);
  restartStockSim(*sim);
  std::vector<float> heights(static_cast<std::size_t>(n * n));
  for (std::size_t k = 0; k < heights.size(); ++k)
    heights[k] = static_cast<float>(-10 * ((k * 2654435761u) % 1000) / 1000.0);
  loadHeightMap(*sim, n, n, heights, {});
  // The best of each part over the iterations: the machine is shared.
  double readback = 1e30, loop = 1e30, write = 1e30, flip = 1e30;
  for (auto _ : state) {
    gpuFinish();
    double t0 = seekNowMs();
    std::vector<float> top = readSimHeights(*sim);
    std::vector<std::uint8_t> colours = readSimColours(*sim), skin = readSkinPixels(*sim);
    double t1 = seekNowMs();
    std::vector<float> under = undersideHeightsOrFlat(*sim);
    double t2 = seekNowMs();
    TurnedCells turned = turnCells(top, under, colours, skin, n, n, sim->zBottom, sim->zTop, false);
    double t3 = seekNowMs();
    writeSimRegion(*sim, 0, 0, n, n, turned.top, turned.topColours, true);
    gpuFinish();
    double t4 = seekNowMs();
    flipStock(*sim);
    gpuFinish();
    double t5 = seekNowMs();
    readback = std::min(readback, t1 - t0);
    loop = std::min(loop, t3 - t2);
    write = std::min(write, t4 - t3);
    flip = std::min(flip, t5 - t4);
  }
  state.counters["readback_ms"] = readback;
  state.counters["loop_ms"] = loop;
  state.counters["write_ms"] = write;
  state.counters["flip_ms"] = flip;
  state.counters["loop_vs_readback"] = loop / readback;
}
BENCHMARK(BM_FlipStock)->Arg(2048)->Arg(4096)->Iterations(6)->Unit(benchmark::kMillisecond);

void BM_RemoveLoosePiece(benchmark::State& state) {
  bench::startOffscreenGl();
  const std::int64_t n = 2048;
  StockSim sim = newStockSim({0, 0}, 100, 100, -10, 0, n);
  restartStockSim(*sim);
  // Islands on a grid of channels cut through, and one large sheet left around them.
  std::vector<float> heights(static_cast<std::size_t>(n * n), 0.0f);
  std::vector<std::uint8_t> grid(heights.size(), 1);
  for (std::int64_t j = 0; j < n; ++j)
    for (std::int64_t i = 0; i < n; ++i)
      if ((i % 64 < 3 || j % 64 < 3) && i > 100 && j > 100 && i < n - 100 && j < n - 100) {
        heights[static_cast<std::size_t>(j * n + i)] = -10;
        grid[static_cast<std::size_t>(j * n + i)] = 0;
      }
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("torlen_seek_bench_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "grid.bin", std::ios::binary)
      .write(reinterpret_cast<const char*>(grid.data()), static_cast<std::streamsize>(grid.size()));
  std::ofstream(dir / "label.py")
      << "import sys, time, numpy as np\nfrom scipy import ndimage\n"
         "g = np.fromfile(sys.argv[1], dtype=np.uint8).reshape(2048, 2048) != 0\n"
         "best = 1e9\nfor _ in range(5):\n  t = time.perf_counter()\n"
         "  ndimage.label(g, structure=np.ones((3, 3), dtype=int))\n"
         "  best = min(best, time.perf_counter() - t)\nprint(best * 1000)\n";
  double scipyMs = 0;
  std::string command = "/usr/bin/python3 '" + (dir / "label.py").string() + "' '" +
                        (dir / "grid.bin").string() + "'";
  if (FILE* p = ::popen(command.c_str(), "r")) {
    if (std::fscanf(p, "%lf", &scipyMs) != 1) scipyMs = 0;
    ::pclose(p);
  }
  std::filesystem::remove_all(dir);
  double best = 1e30, bestSheet = 1e30;
  for (auto _ : state) {
    loadHeightMap(*sim, n, n, heights, {});
    gpuFinish();
    double t0 = seekNowMs();
    int island = removeLoosePiece(*sim, {50, 50}, 4);  // one 61 x 61 island
    gpuFinish();
    double t1 = seekNowMs();
    int sheet = removeLoosePiece(*sim, {0.5, 0.5}, 4);  // the sheet around them
    gpuFinish();
    double t2 = seekNowMs();
    if (island != lpRemoved || sheet != lpRemoved) state.SkipWithError("nothing removed");
    best = std::min(best, t1 - t0);
    bestSheet = std::min(bestSheet, t2 - t1);
  }
  state.counters["island_ms"] = best;
  state.counters["sheet_ms"] = bestSheet;
  state.counters["scipy_label_ms"] = scipyMs;
  state.counters["sheet_vs_scipy"] = bestSheet / scipyMs;
}
BENCHMARK(BM_RemoveLoosePiece)->Iterations(3)->Unit(benchmark::kMillisecond);

AppStateRef pictureApp(std::int64_t moves) {
  AppStateRef app = newAppState(nullptr);
  app->renderer3d = newRenderer3D();
  app->settings.simResolution = 1536;
  DocumentPtr doc = newDocument();
  doc->job.width = doc->baseWidth = 300;
  doc->job.height = doc->baseHeight = 150;
  doc->job.thickness = doc->baseThickness = 20;
  auto tp = std::make_shared<Toolpath>(bench::finishingRaster(moves));
  tp->id = 1;
  doc->toolpaths = {tp};
  app->doc = doc;
  return app;
}

void BM_MakePictures(benchmark::State& state) {
  bench::startOffscreenGl();
  AppStateRef app = pictureApp(200000);
  for (auto _ : state) {
    setWantedPictures(*app, {});
    setWantedPictures(*app, {{0, 0}});
    double start = seekNowMs(), longest = 0;
    std::int64_t calls = 0;
    while (pendingPictures(*app) > 0) {
      double a = seekNowMs();
      makePictures(*app, 30);
      longest = std::max(longest, seekNowMs() - a);
      ++calls;
    }
    state.counters["finish_ms"] = seekNowMs() - start;
    state.counters["longest_call_ms"] = longest;
    state.counters["calls"] = static_cast<double>(calls);
    if (!pictureFor(*app, app->partPictures->wantedPictures[0].key))
      state.SkipWithError("no picture");
    // The two steps no budget divides: making the job and rendering its picture.
    double a = seekNowMs();
    PictureJob job = newPictureJob(*app, 0, 0, "k");
    gpuFinish();
    double b = seekNowMs();
    advanceStockSim(*job->sim, -1);
    gpuFinish();
    double c = seekNowMs();
    renderPartPicture(*app, *job);
    double d = seekNowMs();
    state.counters["new_job_ms"] = b - a;
    state.counters["simulate_ms"] = c - b;
    state.counters["render_ms"] = d - c;
    releaseStockSimGpu(*job->sim);
  }
  dropAppState(app);
}
BENCHMARK(BM_MakePictures)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PictureKey(benchmark::State& state) {
  bench::startOffscreenGl();
  AppStateRef app = pictureApp(1000000);
  for (auto _ : state) benchmark::DoNotOptimize(pictureKey(*app, 0, 0));
  dropAppState(app);
}
BENCHMARK(BM_PictureKey)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace torlen

BENCHMARK_MAIN();
