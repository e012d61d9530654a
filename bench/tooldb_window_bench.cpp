// The Tool Database window: one wide frame off-screen on Mesa's software OpenGL (EGL,
// surfaceless) with 10,000 tools in the list and a profiled form tool in the editor, and the
// cutter picture alone. No peer does the same work.
// Goals: the window frame at most 4 ms of CPU (window_cpu_ms), the picture at most 0.3 ms
// (picture_cpu_ms).
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dialogs/tooldb/tooldb.h"
#include "fonts/ttf/ttf.h"
#include "gpu/gpu.h"
#include "gpu/gpu_atlas.h"
#include "offscreen_gl.h"
#include "state/app_state.h"
#include "ui/widgets/widgets.h"
#include "ui/widgets/windows.h"

namespace torlen {
namespace {

constexpr const char* kToolDbWindowRegular = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kToolDbWindowBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

double toolDbWindowCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

struct ToolDbWindowFrames {
  OsWindowRef window = std::make_shared<OsWindow>();
  AppStateRef app = newAppState(nullptr);
  GpuFramebuffer target;
  ToolPtr form;
  ToolDbWindowFrames() {
    bench::startOffscreenGl();
    window->width = 1280;
    window->height = 800;
    app->ui = newUiContext(window, newRenderer2D(),
                           loadGlyphAtlas(kToolDbWindowRegular, gpuAtlasTextureMaker()),
                           loadGlyphAtlas(kToolDbWindowBold, gpuAtlasTextureMaker()));
    target = newGpuFramebuffer(1280, 800, false, 1, tfRGBA8, false);
    for (int i = 0; i < 10000; ++i) {
      ToolPtr tool = newTool("End Mill " + std::to_string(i), i % 3 ? tkEndMill : tkBallNose,
                             1 + (i % 40) * 0.25);
      tool->folder = "Brand " + std::to_string(i % 20) + "/Set " + std::to_string(i % 200);
      tool->id = i + 1;
      app->tools.push_back(std::move(tool));
    }
    form = newTool("Ogee", tkFormTool, 12);
    form->profile = {{0, 0}, {3, 1}, {5, 4}, {6, 8}, {4, 10}, {4, 14}};
    form->fluteLength = 14;
    form->shankDiameter = 8;
    form->overallLength = 50;
    form->id = 10001;
    app->tools.push_back(form);
    openToolDatabase(*app, 0);
    selectLibraryTool(*app, static_cast<std::int64_t>(app->tools.size()) - 1);
  }
  template <typename Draw>
  double frame(Draw draw) {
    renderTo(target, clearOp(0, 0, 0, 0, false));
    const double start = toolDbWindowCpuMs();
    beginUiFrame(*app->ui, 1.0 / 60);
    draw();
    endUiFrame(*app->ui);
    const double ms = toolDbWindowCpuMs() - start;
    gpuFinish();
    endRenderTo(nullptr);
    return ms;
  }
};

void BM_ToolDbWindowFrame(benchmark::State& state) {
  ToolDbWindowFrames frames;
  double windowMs = 1e30, pictureMs = 1e30;
  // The window comes up and lays out once before it is timed.
  for (int i = 0; i < 3; ++i) frames.frame([&] { toolDatabaseWindow(*frames.app); });
  if (!frames.app->toolDbWindow.window->open || frames.app->toolDbWindow.editTool != frames.form)
    state.SkipWithError("the window is not open on the form tool");
  for (auto _ : state) {
    for (int i = 0; i < 8; ++i) {
      windowMs = std::min(windowMs, frames.frame([&] { toolDatabaseWindow(*frames.app); }));
      pictureMs = std::min(pictureMs, frames.frame([&] {
        cutterPicture(*frames.app, *frames.form, UiRect{100, 100, 280, 320});
      }));
    }
  }
  state.counters["window_cpu_ms"] = windowMs;
  state.counters["picture_cpu_ms"] = pictureMs;
}
BENCHMARK(BM_ToolDbWindowFrame)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace torlen

BENCHMARK_MAIN();
