// The pass editors' windows in off-screen 1280 x 900 frames on Mesa's software OpenGL (EGL,
// surfaceless). Goals: an Edit Passes frame of a plan of 500 hand-set passes (500 lines and
// labels) takes at most 2 ms of CPU and grows linearly to 10,000 passes (frame_cpu_ms); a
// "Machining time by toolpath" frame of a project of 2,000 objects and 50 toolpaths with cached
// estimates takes at most 0.5 ms; a change of source makes exactly one estimate per toolpath
// (estimates_per_change).
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include "document/document.h"
#include "document/object_edit.h"
#include "fonts/ttf/ttf.h"
#include "geometry/path/path.h"
#include "gpu/gpu.h"
#include "gpu/gpu_atlas.h"
#include "offscreen_gl.h"
#include "panels/passes/passes.h"
#include "panels/toolpaths/toolpaths.h"
#include "state/app_state.h"
#include "state/toolpathform/toolpathform.h"
#include "tools/tool.h"
#include "ui/widgets/widgets.h"

namespace torlen {
namespace {

constexpr const char* kPassBenchRegular = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kPassBenchBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

double passBenchCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

struct PassBenchFrames {
  OsWindowRef window = std::make_shared<OsWindow>();
  AppStateRef app = newAppState(nullptr);
  GpuFramebuffer target;
  PassBenchFrames() {
    bench::startOffscreenGl();
    window->width = 1280;
    window->height = 900;
    app->ui = newUiContext(window, newRenderer2D(),
                           loadGlyphAtlas(kPassBenchRegular, gpuAtlasTextureMaker()),
                           loadGlyphAtlas(kPassBenchBold, gpuAtlasTextureMaker()));
    target = newGpuFramebuffer(1280, 900, false, 1, tfRGBA8, false);
    app->doc = newDocument();
    app->tools = {newTool("End Mill 6mm", tkEndMill, 6)};
  }
  double frame(const std::function<void()>& panel) {
    renderTo(target, clearOp(0, 0, 0, 0, false));
    const double start = passBenchCpuMs();
    beginUiFrame(*app->ui, 1.0 / 60);
    panel();
    endUiFrame(*app->ui);
    const double ms = passBenchCpuMs() - start;
    gpuFinish();
    endRenderTo(nullptr);
    return ms;
  }
};

// A Profile cut 0.1 mm per pass, every pass set by hand.
void BM_EditPassesFrame(benchmark::State& state) {
  PassBenchFrames frames;
  AppState& app = *frames.app;
  const auto passes = static_cast<int>(state.range(0));
  ProfileParams& profile = app.toolpathForm.profile;
  profile.startDepth = 0;
  profile.cutDepth = 0.1 * passes;
  profile.passes = PassPlan{pmByHand, 0, 0, {}};
  for (int i = 1; i < passes; ++i) profile.passes.depths.push_back(0.1 * i);
  app.dock.activeFeature = fkProfile;
  openPassEditor(app, fkProfile);
  const std::function<void()> panel = [&] { drawPassEditor(app); };
  for (int i = 0; i < 4; ++i) frames.frame(panel);  // placed and measured
  if (passDepthList(passContext(app, fkProfile)).depths.size() !=
      static_cast<std::size_t>(passes)) {
    state.SkipWithError("the plan does not give the passes it was made with");
    return;
  }
  double best = 1e30;
  for (auto _ : state) best = std::min(best, frames.frame(panel));
  if (!app.panelWindows.passEditorWindow->open) state.SkipWithError("the window closed");
  state.counters["frame_cpu_ms"] = best;
  state.counters["budget_ms"] = passes <= 500 ? 2.0 : 2.0 * passes / 500;
  if (best > state.counters["budget_ms"]) state.SkipWithError("over its budget");
}
BENCHMARK(BM_EditPassesFrame)
    ->Arg(500)
    ->Arg(2000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(100);

ToolpathPtr passBenchToolpath(std::int64_t id) {
  ToolpathPtr tp =
      newToolpath("Toolpath " + std::to_string(id), "Profile", newTool("E", tkEndMill, 6));
  tp->id = id;
  for (int i = 0; i < 2000; ++i)
    tp->moves.push_back({i % 2 ? mkFeed : mkRapid, i * 0.5, (i % 7) * 3.0, i % 2 ? -3.0 : 5.0});
  return tp;
}

void BM_MachiningTimeFrame(benchmark::State& state) {
  PassBenchFrames frames;
  AppState& app = *frames.app;
  // The shared project: 2,000 vectors and 50 calculated toolpaths.
  for (int i = 0; i < 2000; ++i) {
    const double x = (i % 50) * 12.0, y = (i / 50) * 12.0;
    const Polyline square{{x, y}, {x + 10, y}, {x + 10, y + 10}, {x, y + 10}};
    addPathObject(*app.doc, pathFromPoints(square, true), "Vector " + std::to_string(i));
  }
  for (std::int64_t id = 1; id <= 50; ++id) app.doc->toolpaths.push_back(passBenchToolpath(id));
  MachineProfile router = newMachineProfile("Router");
  router.motionSaved = "2024-05-01";
  router.motion = {{110, "4000"}, {111, "4000"}, {112, "800"}, {120, "300"},
                   {121, "300"},  {122, "50"},   {11, "0.02"}};
  app.machines = {router};
  openMachiningTimeWindow(app);
  const std::function<void()> panel = [&] { machiningTimeWindow(app); };
  for (int i = 0; i < 4; ++i) frames.frame(panel);
  // One estimate per toolpath when the source changes, then none while it stays.
  const std::int64_t before = app.machiningTimeCache.computations;
  app.machiningTimeCache.motionSource = "feeds";
  for (int i = 0; i < 3; ++i) frames.frame(panel);
  const std::int64_t perChange = app.machiningTimeCache.computations - before;
  if (perChange != 50) state.SkipWithError("a change of source did not time each toolpath once");
  double best = 1e30;
  for (auto _ : state) best = std::min(best, frames.frame(panel));
  state.counters["frame_cpu_ms"] = best;
  state.counters["estimates_per_change"] = static_cast<double>(perChange);
  if (best > 0.5) state.SkipWithError("over its 0.5 ms budget");
}
BENCHMARK(BM_MachiningTimeFrame)->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace
}  // namespace torlen

BENCHMARK_MAIN();
