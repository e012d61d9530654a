// Goals, absolute (no peer draws these forms), for the Release build, on the 2,000-object frame
// design with every object selected:
// - the Rectangle form drawn with the drawing page's selection key: at most 0.5 ms of CPU time
//   a frame (the UI build and endUiFrame, off-screen on Mesa's software OpenGL);
// - the selection key alone: at most 0.2 ms at 2,000 objects, growing linearly to 20,000;
// - heap allocations per steady frame are reported; the key written into a kept buffer makes
//   none.

#include <benchmark/benchmark.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "allocation_count.h"
#include "fonts/ttf/ttf.h"
#include "frame_design.h"
#include "gpu/gpu.h"
#include "gpu/gpu_atlas.h"
#include "offscreen_gl.h"
#include "panels/anchor_picker.h"
#include "panels/drawing/drawing.h"
#include "state/app_state.h"
#include "ui/render/render.h"
#include "ui/widgets/widgets.h"

namespace torlen {
namespace {

constexpr const char* kRegular = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
constexpr int kWidth = 600, kHeight = 900;

double threadMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

AppStateRef selectedDesign(int objects) {
  AppStateRef app = newAppState(nullptr);
  app->doc = newDocument();
  bench::fillFrameDesign(*app->doc, objects);
  for (const DocObjectPtr& object : app->doc->objects) object->selected = true;
  return app;
}

// With the key (range 1) or the form alone (range 0).
void BM_RectangleForm(benchmark::State& state) {
  const bool withKey = state.range(0) != 0;
  bench::startOffscreenGl();
  auto window = std::make_shared<OsWindow>();
  window->width = kWidth;
  window->height = kHeight;
  UiContextRef ui =
      newUiContext(window, newRenderer2D(), loadGlyphAtlas(kRegular, gpuAtlasTextureMaker()),
                   loadGlyphAtlas(kBold, gpuAtlasTextureMaker()));
  GpuFramebuffer target = newGpuFramebuffer(kWidth, kHeight, false, 1, tfRGBA8, false);
  AppStateRef app = selectedDesign(2000);
  app->ui = ui;
  app->dock.activeFeature = fkRect;
  app->view.drawTool = dtRectangle;
  std::string key, keptKey;
  const auto frame = [&] {
    beginUiFrame(*ui, 1.0 / 60);
    beginArea(*ui, UiRect{10, 10, 320, 880});
    if (withKey) {
      writeSelectionKey(*app, key);
      if (key != keptKey) keptKey = key;
    }
    drawDrawingForm(*app);
    endArea(*ui);
    endUiFrame(*ui);
  };
  for (int i = 0; i < 5; ++i) frame();  // layouts and widget states settle
  double cpu = 0;
  long frames = 0, allocations = 0;
  for (auto _ : state) {
    renderTo(target, clearOp(0, 0, 0, 0, false));
    const long a0 = heapAllocations.load();
    const double c0 = threadMs();
    frame();
    cpu += threadMs() - c0;
    allocations += heapAllocations.load() - a0;
    gpuFinish();
    endRenderTo(nullptr);
    ++frames;
  }
  state.counters["cpu_ms_per_frame"] = cpu / static_cast<double>(frames);
  state.counters["allocs_per_frame"] =
      static_cast<double>(allocations) / static_cast<double>(frames);
  if (app->doc->objects.size() != 2000) std::exit(1);
}

void BM_SelectionKey(benchmark::State& state) {
  AppStateRef app = selectedDesign(static_cast<int>(state.range(0)));
  std::string key;
  writeSelectionKey(*app, key);
  // The key names every object once.
  if (key.size() < app->doc->objects.size() * 2) {
    std::fprintf(stderr, "selection key too short\n");
    std::exit(1);
  }
  long allocations = 0, calls = 0;
  for (auto _ : state) {
    const long a0 = heapAllocations.load();
    writeSelectionKey(*app, key);
    allocations += heapAllocations.load() - a0;
    ++calls;
    benchmark::DoNotOptimize(key.data());
  }
  state.counters["allocs_per_key"] = static_cast<double>(allocations) / static_cast<double>(calls);
}

BENCHMARK(BM_RectangleForm)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_SelectionKey)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace torlen

BENCHMARK_MAIN();
