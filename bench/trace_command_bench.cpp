// Tracing a 4000 x 3000 picture of black discs (radius 40 px) through the Trace Image command and
// its worker. Figures and goals:
// - CommandTrace: from requestTracePreview posting a changed threshold to the result taken by
//   collectTraceResult; DirectTrace: traceBitmap of the same pixels and settings on this thread.
//   Goal: at most 1.05 x DirectTrace + 2 ms.
// - Drag30: thirty threshold changes, one request each, on a bitmap new to the worker, then the
//   last result. Goal: the pixels are copied once (pixel_copies = 1).
// - SupersedeLatency: a running trace of the large picture superseded by a request for a 10 x 10
//   picture, from that request to its result. Goal: at most 50 ms.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

#include "commands/edit/edit_steps.h"
#include "commands/end_tool.h"
#include "document/document.h"
#include "document/object_edit.h"
#include "document/selection.h"
#include "imaging/bitmap.h"
#include "state/app_state.h"

namespace {

using namespace torlen;
using TraceBenchClock = std::chrono::steady_clock;

constexpr std::int64_t kTraceBenchW = 4000, kTraceBenchH = 3000;

Bytes traceBenchDiscs(std::int64_t w, std::int64_t h, double radius) {
  Bytes pixels(static_cast<std::size_t>(w * h * 4), 255);
  for (std::int64_t y = 0; y < h; ++y) {
    for (std::int64_t x = 0; x < w; ++x) {
      const double cx = std::fmod(static_cast<double>(x) + 0.5, 3 * radius) - 1.5 * radius;
      const double cy = std::fmod(static_cast<double>(y) + 0.5, 3 * radius) - 1.5 * radius;
      if (std::hypot(cx, cy) >= radius) continue;
      std::uint8_t* p = &pixels[static_cast<std::size_t>((y * w + x) * 4)];
      p[0] = p[1] = p[2] = 0;
    }
  }
  return pixels;
}

const Bytes& traceBenchPixels() {
  static const Bytes pixels = traceBenchDiscs(kTraceBenchW, kTraceBenchH, 40);
  return pixels;
}

BitmapPtr newTraceBenchBitmap() {
  auto bitmap = std::make_shared<Bitmap>();
  bitmap->id = nextBitmapId();
  bitmap->width = kTraceBenchW;
  bitmap->height = kTraceBenchH;
  bitmap->pixels = traceBenchPixels();
  return bitmap;
}

// A state with the picture selected on a job of its size and the Trace Image form open.
AppStateRef newTraceBenchApp() {
  AppStateRef app = newAppState(nullptr);
  app->doc = newDocument();
  auto image = std::make_shared<DocObject>();
  image->kind = okBitmap;
  image->bitmap = newTraceBenchBitmap();
  image->size = {static_cast<double>(kTraceBenchW), static_cast<double>(kTraceBenchH)};
  addObject(*app->doc, image);
  selectByIds(*app->doc, std::vector<std::int64_t>{image->id});
  app->dock.activeFeature = fkTraceBitmap;
  return app;
}

void runTraceBenchFrames(AppState& app) {
  requestTracePreview(app);
  while (traceInFlight(app)) {
    std::this_thread::sleep_for(std::chrono::microseconds(50));
    collectTraceResult(app);
  }
}

double traceBenchThreshold(std::int64_t i) { return i % 2 == 0 ? 0.45 : 0.55; }

bool sameTracedPaths(const std::vector<Path>& a, const std::vector<Path>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].closed != b[i].closed || a[i].verts.size() != b[i].verts.size()) return false;
    for (std::size_t j = 0; j < a[i].verts.size(); ++j) {
      const Vertex& u = a[i].verts[j];
      const Vertex& v = b[i].verts[j];
      if (u.p.x != v.p.x || u.p.y != v.p.y || u.bulge != v.bulge || u.kind != v.kind) return false;
    }
  }
  return true;
}

void BM_CommandTrace(benchmark::State& state) {
  AppStateRef app = newTraceBenchApp();
  app->traceImage.settings.threshold = 0.5;
  runTraceBenchFrames(*app);  // the pixels cross here, outside the timing
  {
    TraceOptions options = app->traceImage.settings;
    options.threshold = traceBenchThreshold(0);
    app->traceImage.settings = options;
    runTraceBenchFrames(*app);
    const std::vector<Path> direct =
        traceBitmap(kTraceBenchW, kTraceBenchH, traceBenchPixels(), options, {0, 0},
                    {static_cast<double>(kTraceBenchW), static_cast<double>(kTraceBenchH)});
    if (!sameTracedPaths(app->traceImage.previewPaths, direct)) {
      state.SkipWithError("the command's trace differs from traceBitmap's");
      return;
    }
  }
  std::int64_t i = 1;
  for (auto _ : state) {
    app->traceImage.settings.threshold = traceBenchThreshold(i++);
    runTraceBenchFrames(*app);
    benchmark::DoNotOptimize(app->traceImage.previewCount);
  }
  state.counters["paths"] = static_cast<double>(app->traceImage.previewCount);
}
BENCHMARK(BM_CommandTrace)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DirectTrace(benchmark::State& state) {
  TraceOptions options = defaultTraceOptions();
  std::int64_t i = 1;
  std::size_t paths = 0;
  for (auto _ : state) {
    options.threshold = traceBenchThreshold(i++);
    const std::vector<Path> traced =
        traceBitmap(kTraceBenchW, kTraceBenchH, traceBenchPixels(), options, {0, 0},
                    {static_cast<double>(kTraceBenchW), static_cast<double>(kTraceBenchH)});
    paths = traced.size();
    benchmark::DoNotOptimize(paths);
  }
  state.counters["paths"] = static_cast<double>(paths);
}
BENCHMARK(BM_DirectTrace)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Drag30(benchmark::State& state) {
  double copies = 0;
  for (auto _ : state) {
    state.PauseTiming();
    AppStateRef app = newTraceBenchApp();
    const std::uint64_t before = tracePixelBytesSent();
    state.ResumeTiming();
    for (std::int64_t step = 0; step < 30; ++step) {
      app->traceImage.settings.threshold = 0.3 + 0.01 * static_cast<double>(step);
      requestTracePreview(*app);
      collectTraceResult(*app);
    }
    runTraceBenchFrames(*app);
    copies = static_cast<double>(tracePixelBytesSent() - before) /
             static_cast<double>(kTraceBenchW * kTraceBenchH * 4);
  }
  state.counters["pixel_copies"] = copies;
}
BENCHMARK(BM_Drag30)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_SupersedeLatency(benchmark::State& state) {
  AppState app;
  startTraceWorker(app);
  Bytes small(10 * 10 * 4, 255);
  for (std::size_t i = 0; i < 40 * 4; ++i) small[i] = 0;  // four black rows
  for (auto _ : state) {
    state.PauseTiming();
    TraceRequest running;
    running.generation = currentTraceGeneration(app).load() + 1;
    running.bitmapId = nextBitmapId();
    running.width = kTraceBenchW;
    running.height = kTraceBenchH;
    running.pixels = traceBenchPixels();
    running.size = {static_cast<double>(kTraceBenchW), static_cast<double>(kTraceBenchH)};
    postTraceRequest(app, std::move(running));
    while (traceProgressThousandths(app) < 50)
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    TraceRequest newer;
    newer.generation = currentTraceGeneration(app).load() + 1;
    newer.bitmapId = nextBitmapId();
    newer.width = newer.height = 10;
    newer.pixels = small;
    newer.size = {10, 10};
    const std::int64_t wanted = newer.generation;
    state.ResumeTiming();
    postTraceRequest(app, std::move(newer));
    while (finishedTraceGeneration(app) != wanted) std::this_thread::yield();
    benchmark::DoNotOptimize(takeTraceResult(app));
  }
}
BENCHMARK(BM_SupersedeLatency)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
