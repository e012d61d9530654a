// Goals, absolute (no peer draws these forms), for the Release build, on the frame design with
// every object selected in 200 groups, one in five of them avoid areas:
// - the Avoid Area form, which counts the avoid areas of the selection every frame: at most
//   1 ms of CPU time a frame at 2,000 objects (the UI build and endUiFrame, off-screen on Mesa's
//   software OpenGL);
// - the Scale Selection form with its reset key: at most 0.5 ms a frame at 2,000 objects;
// - both growing linearly to 20,000 objects.

#include <benchmark/benchmark.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "document/object_edit.h"
#include "document/selection.h"
#include "fonts/ttf/ttf.h"
#include "frame_design.h"
#include "gpu/gpu.h"
#include "gpu/gpu_atlas.h"
#include "offscreen_gl.h"
#include "panels/drawing/drawing.h"
#include "state/app_state.h"
#include "ui/render/render.h"
#include "ui/widgets/widgets.h"

namespace torlen {
namespace {

constexpr const char* kRegular = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
constexpr int kWidth = 600, kHeight = 900;
constexpr int kGroups = 200;

double threadMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The design's objects in kGroups selected groups; every fifth group an avoid area.
AppStateRef groupedDesign(int objects) {
  AppStateRef app = newAppState(nullptr);
  app->doc = newDocument();
  bench::fillFrameDesign(*app->doc, objects);
  const std::vector<DocObjectPtr> all = app->doc->objects;
  const std::size_t per = all.size() / kGroups;
  for (int g = 0; g < kGroups; ++g) {
    const std::vector<DocObjectPtr> members(
        all.begin() + static_cast<std::ptrdiff_t>(g * per),
        all.begin() + static_cast<std::ptrdiff_t>((g + 1) * per));
    DocObjectPtr group = groupObjects(*app->doc, members);
    group->selected = true;
    group->avoid = g % 5 == 0;
  }
  return app;
}

// range(0): the feature; range(1): the objects.
void BM_VectorForm(benchmark::State& state) {
  const auto feature = static_cast<FeatureKey>(state.range(0));
  bench::startOffscreenGl();
  auto window = std::make_shared<OsWindow>();
  window->width = kWidth;
  window->height = kHeight;
  UiContextRef ui =
      newUiContext(window, newRenderer2D(), loadGlyphAtlas(kRegular, gpuAtlasTextureMaker()),
                   loadGlyphAtlas(kBold, gpuAtlasTextureMaker()));
  GpuFramebuffer target = newGpuFramebuffer(kWidth, kHeight, false, 1, tfRGBA8, false);
  AppStateRef app = groupedDesign(static_cast<int>(state.range(1)));
  if (app->doc->objects.size() != kGroups || selectedObjects(*app->doc).size() != kGroups) {
    std::fprintf(stderr, "the design is not in %d selected groups\n", kGroups);
    std::exit(1);
  }
  app->ui = ui;
  app->dock.activeFeature = feature;
  const auto frame = [&] {
    beginUiFrame(*ui, 1.0 / 60);
    beginArea(*ui, UiRect{10, 10, 320, 880});
    drawVectorToolForm(*app);
    endArea(*ui);
    endUiFrame(*ui);
  };
  for (int i = 0; i < 5; ++i) frame();  // layouts and widget states settle
  double cpu = 0;
  long frames = 0;
  for (auto _ : state) {
    renderTo(target, clearOp(0, 0, 0, 0, false));
    const double c0 = threadMs();
    frame();
    cpu += threadMs() - c0;
    gpuFinish();
    endRenderTo(nullptr);
    ++frames;
  }
  state.counters["cpu_ms_per_frame"] = cpu / static_cast<double>(frames);
  if (app->dock.activeFeature != feature) std::exit(1);
}

BENCHMARK(BM_VectorForm)
    ->Args({fkAvoidArea, 2000})
    ->Args({fkAvoidArea, 20000})
    ->Args({fkScale, 2000})
    ->Args({fkScale, 20000})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

}  // namespace
}  // namespace torlen

BENCHMARK_MAIN();
