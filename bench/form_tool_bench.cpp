// The Form Tool Designer's hot paths: the turned cutter mesh, one preview frame and one section
// canvas frame, off-screen on Mesa's software OpenGL (EGL, surfaceless). No peer builds these
// meshes or draws these frames.
// Budgets: buildCutterMesh of the default cutter at most 0.2 ms; of a 2,000-point section at
// most 20 ms, linear in the ring entries; a 600 x 600 preview frame (the 4x MSAA draw, the
// resolve and the quad) at most 8 ms by the GPU timer and by CPU time (preview_gpu_ms,
// preview_cpu_ms); a canvas frame of 2,000 points at most 1 ms of CPU (canvas_cpu_ms, the
// whole frame with the hand-over of its vertices to the driver, which on llvmpipe runs the
// vertex stage on the calling thread; canvas_call_cpu_ms, the canvas's own call).
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "dialogs/formtool/formtool.h"
#include "dialogs/formtool/formtool_ui.h"
#include "gpu/gpu.h"
#include "gpu/gpu_atlas.h"
#include "offscreen_gl.h"
#include "simulation/toolmodel/toolmodel.h"
#include "state/app_state.h"
#include "tools/tool.h"
#include "tools/tool_profile.h"
#include "ui/widgets/widgets.h"

namespace torlen {
namespace {

constexpr const char* kFormToolRegular = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kFormToolBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

double formToolCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

Tool benchFormTool(int points) {
  Tool tool;
  tool.kind = tkFormTool;
  tool.numFlutes = 2;
  tool.diameter = 6;
  tool.fluteLength = 20;
  for (int i = 0; i < points; ++i)
    tool.profile.push_back({3 + 2 * std::sin(i * 0.05), i * 20.0 / std::max(points - 1, 1)});
  if (points > 0) tool.profile.front() = {0, 0};
  return tool;
}

void BM_CutterMeshDefault(benchmark::State& state) {
  bench::startOffscreenGl();
  const Tool tool = benchFormTool(0);
  MeshBatch mesh = buildCutterMesh(tool);
  for (auto _ : state) benchmark::DoNotOptimize(buildCutterMesh(tool, mesh).get());
}
BENCHMARK(BM_CutterMeshDefault)->Unit(benchmark::kMicrosecond);

void BM_CutterMeshSection(benchmark::State& state) {
  bench::startOffscreenGl();
  const Tool tool = benchFormTool(static_cast<int>(state.range(0)));
  MeshBatch mesh = buildCutterMesh(tool);
  for (auto _ : state) benchmark::DoNotOptimize(buildCutterMesh(tool, mesh).get());
  state.SetComplexityN(static_cast<std::int64_t>(cutterRings(tool).size()));
}
BENCHMARK(BM_CutterMeshSection)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond)->Complexity();

// The designer on a working form tool, drawn into an off-screen target of the window's size.
struct DesignerFrames {
  OsWindowRef window = std::make_shared<OsWindow>();
  AppStateRef app = newAppState(nullptr);
  GpuFramebuffer target;
  explicit DesignerFrames(int points) {
    bench::startOffscreenGl();
    window->width = 1000;
    window->height = 800;
    app->ui = newUiContext(window, newRenderer2D(),
                           loadGlyphAtlas(kFormToolRegular, gpuAtlasTextureMaker()),
                           loadGlyphAtlas(kFormToolBold, gpuAtlasTextureMaker()));
    app->settings.spinTools = true;
    target = newGpuFramebuffer(1000, 800, false, 1, tfRGBA8, false);
    ToolPtr tool = newTool("Ogee", tkFormTool, 12);
    if (points > 0) {
      setProfile(*tool, benchFormTool(points).profile);
    } else {
      setProfile(*tool, std::vector<Vec2>{{0, 0}, {3, 1}, {5, 4}, {6, 8}, {4, 10}, {4, 14}});
    }
    tool->shankDiameter = 8;
    tool->neckLength = 4;
    tool->numFlutes = 3;
    openFormToolDesigner(*app, tool);
  }
  FormDesigner& designer() { return formDesigner(*app); }
  // CPU ms of one frame of draw; the GPU's work is finished before the next frame.
  // timer, when given, measures the frame's GPU work, not the harness's clear.
  template <typename Draw>
  double frame(Draw draw, const GpuTimer& timer = nullptr, std::int64_t tag = 0) {
    renderTo(target, clearOp(0, 0, 0, 0, false));
    if (timer) startGpuTimer(timer, tag);
    const double start = formToolCpuMs();
    beginUiFrame(*app->ui, 1.0 / 60);
    draw();
    endUiFrame(*app->ui);
    const double ms = formToolCpuMs() - start;
    if (timer) stopGpuTimer(timer);
    endRenderTo(nullptr);
    gpuFinish();
    return ms;
  }
};

void BM_CutterPreviewFrame(benchmark::State& state) {
  DesignerFrames frames(0);
  const UiRect rect{100, 100, 600, 600};
  const auto preview = [&] { drawCutterPreview(*frames.app, frames.designer(), rect); };
  // The targets and the mesh are made by the first frames, then reused.
  for (int i = 0; i < 3; ++i) frames.frame(preview);
  if (!frames.designer().msaaTarget || frames.designer().msaaTarget->width != 600 ||
      frames.designer().msaaTarget->samples != 4 || gl::glHadError())
    state.SkipWithError("the preview did not draw into a 600 x 600 4x target");
  GpuTimer timer = newGpuTimer();
  double cpuMs = 1e30, gpuMs = 1e30;
  std::int64_t tag = 0;
  for (auto _ : state) {
    cpuMs = std::min(cpuMs, frames.frame(preview, timer, ++tag));
    // A result comes from the third start on: the frame two before.
    if (timer->lastTag > 0) gpuMs = std::min(gpuMs, timer->lastMs);
  }
  freeGpuTimer(timer);
  state.counters["preview_cpu_ms"] = cpuMs;
  state.counters["preview_gpu_ms"] = gpuMs < 1e30 ? gpuMs : -1;  // -1: no timer result
  releaseFormToolPreview(*frames.app);
}
BENCHMARK(BM_CutterPreviewFrame)->Unit(benchmark::kMillisecond)->Iterations(40);

void BM_SectionCanvasFrame(benchmark::State& state) {
  DesignerFrames frames(2000);
  const UiRect rect{20, 20, 428, 290};
  const auto canvas = [&] { sectionCanvas(*frames.app, frames.designer(), rect); };
  frames.frame(canvas);
  if (frames.designer().tool->profile.size() != 2000 || !(frames.designer().scale > 0))
    state.SkipWithError("the canvas did not fit the 2,000-point section");
  double cpuMs = 1e30, callMs = 1e30;
  for (auto _ : state) {
    cpuMs = std::min(cpuMs, frames.frame(canvas));
    // The canvas's own call alone, without the frame's hand-over to the GL driver.
    frames.frame([&] {
      const double start = formToolCpuMs();
      canvas();
      callMs = std::min(callMs, formToolCpuMs() - start);
    });
  }
  frames.frame(canvas);
  state.counters["canvas_vertices"] =
      static_cast<double>(frames.app->ui->renderer->lastVertexCount);
  state.counters["canvas_cpu_ms"] = cpuMs;
  state.counters["canvas_call_cpu_ms"] = callMs;
}
BENCHMARK(BM_SectionCanvasFrame)->Unit(benchmark::kMillisecond)->Iterations(40);

}  // namespace
}  // namespace torlen

BENCHMARK_MAIN();
