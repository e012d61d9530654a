// Goals, absolute (no peer draws these forms), for the Release build, off-screen on Mesa's
// software OpenGL, in CPU time per frame (the UI build and endUiFrame):
// - the Tabs form, which works out its scope and counts the tabs in scope in every frame, with
//   2,000 tabs on 200 parts of the 2,000-object frame design and 200 components selected: at
//   most 1 ms;
// - the Import 3D Model form with a slice diagram of 4,096 columns: at most 1 ms;
// - both grow linearly at 10x (20,000 tabs on 2,000 parts; 40,960 columns).

#include <benchmark/benchmark.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "commands/components/components.h"
#include "fonts/ttf/ttf.h"
#include "frame_design.h"
#include "gpu/gpu.h"
#include "gpu/gpu_atlas.h"
#include "offscreen_gl.h"
#include "panels/modeling/modeling_forms.h"
#include "relief/mesh/mesh.h"
#include "relief/new_component.h"
#include "relief/relief.h"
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

// The frame design with parts components, each of its own part with ten tabs, all selected.
AppStateRef tabsDesign(int parts) {
  AppStateRef app = newAppState(nullptr);
  app->doc = newDocument();
  bench::fillFrameDesign(*app->doc, 2000);
  syncRelief(*app);
  Relief& relief = *app->relief;
  for (int i = 0; i < parts; ++i) {
    ComponentRef c = newComponent(relief, "Part " + std::to_string(i + 1), "shape");
    c->field = newHeightGrid(4, 4, {relief.ox, relief.oy}, relief.cell, 1);
    c->part = i + 1;
    addComponent(relief, c, true);
    app->componentSelection.ids.push_back(c->id);
    for (int k = 0; k < 10; ++k) {
      ModelTab tab;
      tab.part = i + 1;
      tab.sheet = app->doc->activeSheet;
      tab.width = 8;
      tab.length = 20;
      app->doc->modelTabs.push_back(tab);
    }
  }
  app->componentSelection.primary = app->componentSelection.ids.back();
  app->dock.activeFeature = fkModelTabs;
  return app;
}

// An import form whose model has been measured into columns columns.
AppStateRef importDesign(int columns) {
  AppStateRef app = newAppState(nullptr);
  app->doc = newDocument();
  syncRelief(*app);
  ModelImportSettings& s = app->files.modelImport;
  s.path = "/models/vase.stl";
  s.placementKey = s.path + "|" + viewSideName(0) + "|0|";
  s.scaledWidth = 100;
  s.scaledLength = 80;
  s.modelHeight = 40;
  s.lowerHeight = 10;
  s.naturalWidth = 100;
  s.naturalLength = 80;
  s.naturalHeight = 40;
  s.columnTops.resize(static_cast<std::size_t>(columns));
  s.columnBottoms.resize(static_cast<std::size_t>(columns));
  for (int i = 0; i < columns; ++i) {
    const double x = static_cast<double>(i) / columns;
    s.columnTops[static_cast<std::size_t>(i)] = static_cast<float>(20 + 20 * x * (1 - x) * 4);
    s.columnBottoms[static_cast<std::size_t>(i)] = static_cast<float>(5 * x);
  }
  app->dock.activeFeature = fkImportMesh;
  return app;
}

void timeForm(benchmark::State& state, AppState& app) {
  bench::startOffscreenGl();
  auto window = std::make_shared<OsWindow>();
  window->width = kWidth;
  window->height = kHeight;
  UiContextRef ui =
      newUiContext(window, newRenderer2D(), loadGlyphAtlas(kRegular, gpuAtlasTextureMaker()),
                   loadGlyphAtlas(kBold, gpuAtlasTextureMaker()));
  GpuFramebuffer target = newGpuFramebuffer(kWidth, kHeight, false, 1, tfRGBA8, false);
  app.ui = ui;
  const auto frame = [&] {
    beginUiFrame(*ui, 1.0 / 60);
    beginArea(*ui, UiRect{10, 10, 320, 880});
    if (!modelingForm(app)) std::exit(1);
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
}

void BM_TabsForm(benchmark::State& state) {
  AppStateRef app = tabsDesign(static_cast<int>(state.range(0)));
  timeForm(state, *app);
  // The form edits nothing while it is only drawn.
  if (app->doc->modelTabs.size() != static_cast<std::size_t>(state.range(0)) * 10) std::exit(1);
}

void BM_ImportForm(benchmark::State& state) {
  AppStateRef app = importDesign(static_cast<int>(state.range(0)));
  timeForm(state, *app);
}

BENCHMARK(BM_TabsForm)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ImportForm)->Arg(4096)->Arg(40960)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
}  // namespace torlen

BENCHMARK_MAIN();
