// The 2D view's toolpath pass: 1,000,000 toolpath segments in ten toolpaths drawn into the
// 1500 x 900 off-screen picture and laid over the view, off-screen on Mesa's software OpenGL
// (EGL, surfaceless). No peer draws this picture.
// Goal: the pass's GPU time (toolpath_gpu_ms, the pass's own timer, toolpathGpuMs2D) is reported
// for the frame benchmark's budget; the pass's CPU time (toolpath_cpu_ms) stays near constant
// in the number of moves, since the batches are uploaded once and each frame issues one clear,
// one draw per toolpath, one resolve and one quad.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <cmath>

#include "document/document.h"
#include "gpu/gpu.h"
#include "gpu/gpu_atlas.h"
#include "offscreen_gl.h"
#include "simulation/scene/batches.h"
#include "simulation/scene/scene.h"
#include "state/app_state.h"
#include "toolpaths/toolpath.h"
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
  // the rows spread over the ten toolpaths.
  const std::int64_t rows = std::max<std::int64_t>(1, segments / 1000);
  for (int k = 0; k < 10; ++k) {
    ToolpathPtr tp = std::make_shared<Toolpath>();
    app->doc->toolpaths.push_back(tp);
    LineBatch batch = newLineBatch();
    const std::uint32_t colour = packColor(0.1 * k, 0.5, 1 - 0.1 * k, 1);
    for (std::int64_t i = 0; i < perToolpath; ++i) {
      const std::int64_t row = (k * perToolpath + i) / 1000 % rows, column = i % 1000;
      const double y = 200.0 * static_cast<double>(row) / static_cast<double>(rows);
      const double x = 0.3 * static_cast<double>(column);
      addLine(*batch, {x, y, -1}, {x + 0.3, y, -1}, colour);
    }
    app->command.toolpathLines.push_back(batch);
  }
  GpuFramebuffer target = newGpuFramebuffer(1500, 900, false, 1, tfRGBA8, false);
  double cpuMs = 1e30, gpuMs = 1e30;
  const auto frame = [&] {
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
  if (app->frameValues.toolpathSegments2D != perToolpath * 10 || gl::glHadError() ||
      !view2DPasses(*app).toolpathTarget || view2DPasses(*app).toolpathTarget->width != 1500)
    state.SkipWithError("the pass did not draw every segment into a 1500 x 900 target");
  cpuMs = 1e30;
  for (auto _ : state) {
    frame();
    // The timer's result is that of a frame two before, once one has come.
    if (view2DPasses(*app).toolpathTimer && view2DPasses(*app).toolpathTimer->lastTag >= 0 &&
        app->frameValues.toolpathGpuMs2D > 0)
      gpuMs = std::min(gpuMs, app->frameValues.toolpathGpuMs2D);
  }
  state.counters["toolpath_cpu_ms"] = cpuMs;
  state.counters["toolpath_gpu_ms"] = gpuMs < 1e30 ? gpuMs : -1;  // -1: no timer result
  state.counters["segments"] = static_cast<double>(app->frameValues.toolpathSegments2D);
  releaseView2DPasses(*app);
  freeGpuFramebuffer(target);
  app.reset();
}
BENCHMARK(BM_ToolpathPass)
    ->Arg(10'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

}  // namespace
}  // namespace torlen

BENCHMARK_MAIN();
