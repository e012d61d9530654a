// The 2D view's toolpath pass: 1,000,000 toolpath segments in ten toolpaths drawn into the
// 1500 x 900 off-screen picture and laid over the view, off-screen on Mesa's software OpenGL
// (EGL, surfaceless). No peer draws this picture.
// Goal: in still frames (second argument 0) the pass's CPU time (toolpath_cpu_ms) is flat in the
// number of moves and under 1 ms, since the picture is kept and laid over the view as one quad;
// in moving frames (1: the view pans 0.2 mm a frame) the batches stay uploaded and each frame
// issues one clear, one draw per toolpath, one resolve and one quad, and the pass's GPU time
// (toolpath_gpu_ms, its own timer, toolpathGpuMs2D) is reported for the frame benchmark's
// budget. Before timing, the pass must have drawn every segment.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "document/document.h"
#include "gpu/gpu.h"
#include "gpu/gpu_atlas.h"
#include "offscreen_gl.h"
#include "simulation/scene/batches.h"
#include "simulation/scene/scene.h"
#include "state/app_state.h"
#include "toolpaths/toolpath.h"
#include "tools/tool.h"
#include "ui/widgets/widgets.h"
#include "views/view2d/view2d.h"

namespace torlen {
namespace {

constexpr const char* kPassesRegular = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kPassesBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

double passesCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

void BM_ToolpathPass(benchmark::State& state) {
  bench::startOffscreenGl();
  const std::int64_t segments = state.range(0), perToolpath = segments / 10;
  const bool moving = state.range(1) != 0;
  OsWindowRef window = std::make_shared<OsWindow>();
  window->width = 1500;
  window->height = 900;
  AppStateRef app = newAppState(nullptr);
  app->ui =
      newUiContext(window, newRenderer2D(), loadGlyphAtlas(kPassesRegular, gpuAtlasTextureMaker()),
                   loadGlyphAtlas(kPassesBold, gpuAtlasTextureMaker()));
  app->renderer = app->ui->renderer;
  app->renderer3d = newRenderer3D();
  app->doc = newDocument();
  app->view.view2D = View2D{{150, 100}, 5, UiRect{0, 0, 1500, 900}};
  // A raster clearing of the 300 x 200 mm stock: rows of 0.3 mm moves (1.5 px at this zoom),
  // back and forth, the rows spread over the ten toolpaths. The moves are the toolpaths' own,
  // so the view builds its lines from them as it does for a calculated job.
  const std::int64_t rows = std::max<std::int64_t>(1, segments / 1000);
  const ToolPtr tool = newTool("End Mill 3mm", tkEndMill, 3);
  for (int k = 0; k < 10; ++k) {
    ToolpathPtr tp = newToolpath("Clearing " + std::to_string(k + 1), "Pocket", tool);
    tp->homeX = 0;
    tp->homeY =
        200.0 * static_cast<double>(k * perToolpath / 1000 % rows) / static_cast<double>(rows);
    tp->homeZ = -1;
    tp->colorSet = true;
    tp->color = {static_cast<float>(0.1 * k), 0.5f, static_cast<float>(1 - 0.1 * k)};
    tp->moves.reserve(static_cast<std::size_t>(perToolpath));
    for (std::int64_t i = 0; i < perToolpath; ++i) {
      const std::int64_t at = k * perToolpath + i, row = at / 1000 % rows, column = at % 1000;
      const double y = 200.0 * static_cast<double>(row) / static_cast<double>(rows);
      const double x = 0.3 * static_cast<double>(row % 2 == 0 ? column + 1 : 999 - column);
      tp->moves.push_back({mkFeed, x, y, -1});
    }
    tp->needsCalc = 0;
    touchToolpathMoves(*tp);
    app->doc->toolpaths.push_back(tp);
  }
  app->command.toolpathDrawingsStale = true;
  GpuFramebuffer target = newGpuFramebuffer(1500, 900, false, 1, tfRGBA8, false);
  double cpuMs = 1e30, gpuMs = 1e30;
  const auto frame = [&] {
    if (moving) app->view.view2D.center.x += 0.2;
    renderTo(target, clearOp(0, 0, 0, 0, false));
    beginUiFrame(*app->ui, 1.0 / 60);
    const double start = passesCpuMs();
    drawToolpaths2D(*app);
    cpuMs = std::min(cpuMs, passesCpuMs() - start);
    endUiFrame(*app->ui);
    endRenderTo(nullptr);
    gpuFinish();
  };
  // The first frames upload the batches and make the targets.
  for (int i = 0; i < 3; ++i) frame();
  // Every move is one segment of the lines; a pass that drew fewer measured nothing.
  if (app->frameValues.toolpathSegments2D != perToolpath * 10 || gl::glHadError() ||
      !view2DPasses(*app).toolpathTarget || view2DPasses(*app).toolpathTarget->width != 1500) {
    const std::string text = "the pass drew " +
                             std::to_string(app->frameValues.toolpathSegments2D) + " of " +
                             std::to_string(perToolpath * 10) + " segments into its target";
    state.SkipWithError(text.c_str());
    releaseView2DPasses(*app);
    return;
  }
  cpuMs = 1e30;
  for (auto _ : state) {
    frame();
    // The timer's result is that of a frame two before, once one has come.
    if (view2DPasses(*app).toolpathTimer && view2DPasses(*app).toolpathTimer->lastTag >= 0 &&
        app->frameValues.toolpathGpuMs2D > 0)
      gpuMs = std::min(gpuMs, app->frameValues.toolpathGpuMs2D);
  }
  state.counters["toolpath_cpu_ms"] = cpuMs;
  // -1: no timer result, or a still frame that drew no lines
  state.counters["toolpath_gpu_ms"] = moving && gpuMs < 1e30 ? gpuMs : -1;
  state.counters["segments"] = static_cast<double>(app->frameValues.toolpathSegments2D);
  releaseView2DPasses(*app);
  freeGpuFramebuffer(target);
  app.reset();
}
BENCHMARK(BM_ToolpathPass)
    ->Args({10'000, 0})
    ->Args({1'000'000, 0})
    ->Args({10'000, 1})
    ->Args({1'000'000, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

}  // namespace
}  // namespace torlen

BENCHMARK_MAIN();
