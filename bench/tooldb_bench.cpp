// The Tool Database: one list frame off-screen on Mesa's software OpenGL (EGL, surfaceless) and
// the merge of an imported library. No peer does the same work.
// Goals: a list frame with 10,000 tools in 200 folders and two search words at most 3 ms of CPU
// (frame_cpu_ms), growing linearly with the tools (frame_x: 10,000 against 5,000, about 2);
// importTools of 5,000 tools into 5,000, half of them duplicates, at most 0.5 s (import_s), and
// 10,000 into 10,000 within 2.2 times that (import_x).
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "dialogs/tooldb/tooldb.h"
#include "fonts/ttf/ttf.h"
#include "gpu/gpu.h"
#include "gpu/gpu_atlas.h"
#include "offscreen_gl.h"
#include "state/app_state.h"
#include "ui/widgets/widgets.h"

namespace torlen {
namespace {

constexpr const char* kToolDbRegular = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kToolDbBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

double toolDbCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

std::vector<ToolPtr> benchLibrary(int count, int folders, const std::string& prefix) {
  std::vector<ToolPtr> tools;
  for (int i = 0; i < count; ++i) {
    ToolPtr tool = newTool(prefix + " End Mill " + std::to_string(i),
                           i % 3 ? tkEndMill : tkBallNose, 1 + (i % 40) * 0.25);
    tool->folder =
        "Brand " + std::to_string(i % (folders / 10)) + "/Set " + std::to_string(i % folders);
    tool->id = i + 1;
    tools.push_back(std::move(tool));
  }
  return tools;
}

struct ToolDbFrames {
  OsWindowRef window = std::make_shared<OsWindow>();
  AppStateRef app = newAppState(nullptr);
  GpuFramebuffer target;
  ToolDbFrames() {
    bench::startOffscreenGl();
    window->width = 1280;
    window->height = 800;
    app->ui = newUiContext(window, newRenderer2D(),
                           loadGlyphAtlas(kToolDbRegular, gpuAtlasTextureMaker()),
                           loadGlyphAtlas(kToolDbBold, gpuAtlasTextureMaker()));
    target = newGpuFramebuffer(1280, 800, false, 1, tfRGBA8, false);
  }
  double frame() {
    renderTo(target, clearOp(0, 0, 0, 0, false));
    const double start = toolDbCpuMs();
    beginUiFrame(*app->ui, 1.0 / 60);
    toolDbList(*app, UiRect{0, 0, 360, 760});
    endUiFrame(*app->ui);
    const double ms = toolDbCpuMs() - start;
    gpuFinish();
    endRenderTo(nullptr);
    return ms;
  }
  double best(int tools) {
    app->tools = benchLibrary(tools, 200, "A");
    app->toolDbWindow.searchText = "end 3";
    double ms = 1e30;
    for (int i = 0; i < 8; ++i) ms = std::min(ms, frame());
    return ms;
  }
};

void BM_ToolListFrame(benchmark::State& state) {
  ToolDbFrames frames;
  double large = 0, half = 0;
  for (auto _ : state) {
    large = frames.best(10000);
    half = frames.best(5000);
  }
  state.counters["frame_cpu_ms"] = large;
  state.counters["frame_x"] = large / half;
}
BENCHMARK(BM_ToolListFrame)->Unit(benchmark::kMillisecond)->Iterations(3);

// Seconds to import count tools into a library of count, every other one already there.
double importSeconds(int count) {
  AppStateRef app = newAppState(nullptr);
  app->tools = benchLibrary(count, 200, "A");
  std::vector<ToolPtr> file;
  const std::vector<ToolPtr> fresh = benchLibrary(count, 200, "B");
  for (int i = 0; i < count; ++i)
    file.push_back(cloneTool(i % 2 ? *app->tools[static_cast<std::size_t>(i)]
                                   : *fresh[static_cast<std::size_t>(i)]));
  const auto start = std::chrono::steady_clock::now();
  importTools(*app, std::move(file), "Imported", true, "bench.tools");
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ImportTools(benchmark::State& state) {
  double small = 1e30, large = 1e30;
  for (auto _ : state) {
    small = std::min(small, importSeconds(5000));
    large = std::min(large, importSeconds(10000));
  }
  state.counters["import_s"] = small;
  state.counters["import_x"] = large / small;
}
BENCHMARK(BM_ImportTools)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace torlen

BENCHMARK_MAIN();
