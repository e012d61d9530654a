// Goals, absolute (no peer draws this panel), for the Release build, off-screen on Mesa's
// software OpenGL, in the 2,000-object frame design:
// - one frame of the Component Tree with 2,000 components (200 groups of 10, all expanded): at
//   most 3 ms of CPU time (the UI build and endUiFrame); at 4,000 components it grows linearly;
// - the Component Properties panel of one component, and the assembly view with 2,000
//   selected: at most 0.5 ms each;
// - heap allocations per steady frame are reported (the aim is none per row).

#include <benchmark/benchmark.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "allocation_count.h"
#include "frame_design.h"
#include "gpu/gpu.h"
#include "gpu/gpu_atlas.h"
#include "offscreen_gl.h"
#include "panels/components/components.h"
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

// groups x 10 leaves of 8 x 8 cells under expanded groups, on the 300 x 200 mm design.
AppStateRef componentDesign(int groups) {
  AppStateRef app = newAppState(nullptr);
  app->doc = newDocument();
  bench::fillFrameDesign(*app->doc, 2000);
  app->relief = newRelief(300, 200, {0, 0}, 256);
  Relief& relief = *app->relief;
  for (int g = 0; g < groups; ++g) {
    ComponentRef group = newComponent(relief, "Group " + std::to_string(g), "group");
    group->expanded = true;
    for (int i = 0; i < 10; ++i) {
      ComponentRef leaf = newComponent(relief, "Part " + std::to_string(g * 10 + i), "shape");
      leaf->cellX = (g * 10 + i) % 200;
      leaf->cellY = (g * 10 + i) / 200 * 10;
      leaf->field = newHeightGrid(8, 8,
                                  {relief.ox + static_cast<double>(leaf->cellX) * relief.cell,
                                   relief.oy + static_cast<double>(leaf->cellY) * relief.cell},
                                  relief.cell, 1);
      group->children.push_back(leaf);
    }
    relief.components.push_back(group);
  }
  return app;
}

struct OffscreenUi {
  UiContextRef ui;
  GpuFramebuffer target;
};

OffscreenUi offscreenUi() {
  bench::startOffscreenGl();
  auto window = std::make_shared<OsWindow>();
  window->width = kWidth;
  window->height = kHeight;
  OffscreenUi out;
  out.ui = newUiContext(window, newRenderer2D(), loadGlyphAtlas(kRegular, gpuAtlasTextureMaker()),
                        loadGlyphAtlas(kBold, gpuAtlasTextureMaker()));
  out.target = newGpuFramebuffer(kWidth, kHeight, false, 1, tfRGBA8, false);
  return out;
}

template <class Draw>
void timeFrames(benchmark::State& state, OffscreenUi& screen, Draw draw) {
  UiContext& ui = *screen.ui;
  const auto frame = [&] {
    beginUiFrame(ui, 1.0 / 60);
    beginArea(ui, UiRect{10, 10, 320, 880});
    draw();
    endArea(ui);
    endUiFrame(ui);
  };
  for (int i = 0; i < 5; ++i) frame();  // layouts and widget states settle
  double cpu = 0;
  long frames = 0, allocations = 0;
  for (auto _ : state) {
    renderTo(screen.target, clearOp(0, 0, 0, 0, false));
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
}

// range(0) groups of 10.
void BM_ComponentTree(benchmark::State& state) {
  OffscreenUi screen = offscreenUi();
  AppStateRef app = componentDesign(static_cast<int>(state.range(0)));
  app->ui = screen.ui;
  ComponentTreeContext tree;
  timeFrames(state, screen, [&] {
    tree.app = app.get();
    tree.ui = screen.ui.get();
    tree.deleteRequest = 0;
    tree.rows.clear();
    componentTree(app->relief->components, 0, 0, tree);
  });
  // Every group and leaf drew its row.
  if (static_cast<std::int64_t>(tree.rows.size()) != state.range(0) * 11) {
    std::fprintf(stderr, "the tree drew %zu rows\n", tree.rows.size());
    std::exit(1);
  }
  state.counters["rows"] = static_cast<double>(tree.rows.size());
}

void BM_PropertiesPanel(benchmark::State& state) {
  OffscreenUi screen = offscreenUi();
  AppStateRef app = componentDesign(200);
  app->ui = screen.ui;
  ComponentRef first = app->relief->components.front()->children.front();
  // Top level, so that the whole single view is drawn.
  app->relief->components.push_back(first);
  app->relief->components.front()->children.erase(
      app->relief->components.front()->children.begin());
  app->componentSelection.ids = {first->id};
  app->componentSelection.primary = first->id;
  timeFrames(state, screen, [&] { componentPropertiesPanel(*app, *first); });
}

void BM_AssemblyView(benchmark::State& state) {
  OffscreenUi screen = offscreenUi();
  AppStateRef app = componentDesign(200);
  app->ui = screen.ui;
  for (const ComponentRef& group : app->relief->components)
    for (const ComponentRef& leaf : group->children)
      app->componentSelection.ids.push_back(leaf->id);
  const ComponentRef active = app->relief->components.back()->children.back();
  app->componentSelection.primary = active->id;
  timeFrames(state, screen, [&] { componentPropertiesPanel(*app, *active); });
  if (app->componentSelection.ids.size() != 2000) std::exit(1);
}

BENCHMARK(BM_ComponentTree)->Arg(200)->Arg(400)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_PropertiesPanel)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_AssemblyView)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
}  // namespace torlen

BENCHMARK_MAIN();
