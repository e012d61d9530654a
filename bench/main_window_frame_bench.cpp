// One frame of the main window at 1500 x 900 on a private Xvfb with Mesa's software OpenGL
// (`make bench` starts one). No peer draws this window, so the goals are absolute, for the
// Release build:
// - the UI build (the frame less the views' time) at most 3 ms of CPU time;
// - endUiFrame at most 1.5 ms (ui_render_ms, wall time; chrome_end_ui_frame_ms is the CPU time
//   of the chrome frame's);
// - the chrome alone (menu bar, toolbar, dock sides, status bar) at most 1 ms;
// - a steady frame of the chrome allocates nothing on the heap.
// Each is measured on an empty job and on a project of 2,000 objects and 50 calculated
// toolpaths with the Toolpaths panel open and its list filled, past the first start (the licence
// agreement accepted, no modal window over the frame).
//
// The 3D view's frames (BM_*3DFrame), on the same two jobs, still and orbiting: the time is
// the wall time of a whole frame as the main loop makes it (the window's clear, runFrame, the
// present, each followed by gpuFinish: on llvmpipe the GPU is this machine's other cores), with
// clear_ms, frame_ms and present_ms its pieces, cpu_ms the UI thread's CPU time, gpu_ms the 3D
// pass's frame timer, drawn_share the part of the window drawn and shown and picture_copied 1
// where the 3D picture was copied into the window rather than drawn (OpenGL). Where the window
// keeps its picture only the damage is drawn and shown; TORLEN_REDRAW=whole measures every
// frame drawn and swapped whole. A still frame still redraws the 3D picture (the camera
// unchanged) and shows it; a frame that draws nothing into the window fails the check. Goals: an
// empty job at most 30 ms and the project at most 60 ms of wall time, orbit included; each frame
// must have drawn the 3D view, checked before timing. On llvmpipe the program takes the 3D view's
// light path (no multisampling, half size while the camera moves); TORLEN_3D_PATH=full measures the
// full path there for comparison. The label says which path ran.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "allocation_count.h"
#include "app/app_steps.h"
#include "app/loop/frame.h"
#include "app/loop/loop_steps.h"
#include "app/window/window.h"
#include "base/version.h"
#include "bench_window.h"
#include "frame_design.h"
#include "gpu/gpu.h"
#include "platform/platform.h"
#include "simulation/scene/renderer.h"
#include "state/app_state.h"
#include "state/dock/dock.h"
#include "state/dock/dock_ids.h"
#include "ui/core/core.h"
#include "ui/render/renderer2d.h"
#include "ui/widgets/windows.h"
#include "views/view3d/frame_steps.h"

namespace {

using namespace torlen;

// The program as a user has it after the first start: the licence agreement accepted, so that
// no modal window lies over what is measured.
void pastFirstStart(AppState& app) {
  app.showWelcome = false;
  app.settings.eulaAccepted = kTorlenVersion;
  if (app.agreement.window) app.agreement.window->open = false;
}

double sectionMs(const PhaseTimer& timer, std::string_view name) {
  for (std::size_t i = 0; i < timer.names.size() && i < timer.ms.size(); ++i)
    if (timer.names[i] == name) return timer.ms[i];
  return 0;
}

// Times runFrame, and the chrome alone over a steady frame, with the job fill makes.
void timeMainWindowFrames(benchmark::State& state, void (*fill)(AppState&)) {
  auto [window, app] = bench::startBenchProgram("main window frame", 1500, 900);
  pastFirstStart(*app);
  fill(*app);
  UiContext& ui = *app->ui;
  const auto frame = [&] {
    bench::beginBenchWindowFrame(*window, 0);
    runFrame(*app, 1.0 / 60);
  };
  for (int i = 0; i < 10; ++i) frame();

  // The chrome alone, over a steady frame: its CPU time and the heap allocations it makes on
  // this thread.
  double chromeMs = 0, buildMs = 0, endMs = 0;
  long chromeAllocations = 0;
  std::int64_t frames = 0;
  for (auto _ : state) {
    const double t0 = bench::threadCpuMs();
    frame();
    const double t1 = bench::threadCpuMs();
    state.SetIterationTime((t1 - t0) / 1000);
    buildMs += app->frameValues.uiBuildMs;
    ++frames;
    state.PauseTiming();
    bench::beginBenchWindowFrame(*window, 0);
    beginUiFrame(ui, 1.0 / 60);
    const long a0 = threadHeapAllocations;
    const double c0 = bench::threadCpuMs();
    const double w = static_cast<double>(ui.windowWidth), h = static_cast<double>(ui.windowHeight);
    app->mainWindow.dockRegionsUsed = 0;
    app->mainWindow.drawnSections.clear();
    drawDockSide(*app, 0, UiRect{0, 62, 240, h - 86}, true, true, 28, 20);
    drawDockSide(*app, 1, UiRect{w - 260, 62, 260, h - 86}, true, true, 28, 20);
    drawMenuBar(*app, UiRect{0, 0, w, 26});
    drawToolbar(*app, UiRect{0, 26, w, 36});
    drawStatusBar(*app, UiRect{0, h - 24, w, 24});
    chromeMs += bench::threadCpuMs() - c0;
    chromeAllocations += threadHeapAllocations - a0;
    const double e0 = bench::threadCpuMs();
    endUiFrame(ui);
    endMs += bench::threadCpuMs() - e0;
    state.ResumeTiming();
  }
  const PhaseTimer& timer = app->phaseTiming.frame;
  state.counters["ui_build_ms"] = buildMs / static_cast<double>(frames);
  state.counters["chrome_ms"] = chromeMs / static_cast<double>(frames);
  state.counters["chrome_allocations"] =
      static_cast<double>(chromeAllocations) / static_cast<double>(frames);
  state.counters["toolbar_ms"] = sectionMs(timer, "toolbar");
  state.counters["status_ms"] = sectionMs(timer, "status bar");
  state.counters["ui_render_ms"] = app->frameValues.uiRenderMs;
  // The CPU time of this thread in endUiFrame after the chrome alone: the renderer's batches and
  // the GL driver's work on them (on llvmpipe, vertex processing and binning run here).
  state.counters["chrome_end_ui_frame_ms"] = endMs / static_cast<double>(frames);
  state.counters["right_panel_ms"] = sectionMs(timer, "right panel");
  // The figures are printed also when the check fails, so that a failing run still reports them.
  if (chromeAllocations != 0) {
    std::fprintf(stderr,
                 "chrome %.3f ms, ui build %.3f ms, ui render %.3f ms, %.1f allocations a frame\n",
                 chromeMs / static_cast<double>(frames), buildMs / static_cast<double>(frames),
                 app->frameValues.uiRenderMs,
                 static_cast<double>(chromeAllocations) / static_cast<double>(frames));
    state.SkipWithError("the steady chrome frame allocated");
  }
  stopMachineForExit(*app);
  releaseApp(app);
  closeOsWindow(*window);
}
double msSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// Frames of the 3D view in place of the 2D view, begun, drawn and shown as the main loop does:
// where the window keeps its picture, only what changed is drawn and shown (TORLEN_REDRAW=whole
// draws and swaps every frame whole for comparison). A still frame redraws the 3D picture with
// the camera unchanged, which the window then shows; with orbit the camera turns a little each
// frame. The pieces are timed apart with gpuFinish after each.
void time3DViewFrames(benchmark::State& state, void (*fill)(AppState&), bool orbit,
                      bool pieces = false) {
  auto [window, app] = bench::startBenchProgram("main window frame", 1500, 900);
  pastFirstStart(*app);
  fill(*app);
  app->view.activeView = 1;
  Renderer2D& renderer = *app->ui->renderer;
  const bool parts = keepsWindowPicture(*window);
  double clearMs = 0, drawMs = 0, presentMs = 0, drawnShare = 0, passMs = 0;
  // With pieces, the 3D pass is finished at the end of its scene passes, which parts the frame
  // into the interface's build with the 3D pass, and the rest (the picture's resolve, the
  // interface's draw with the picture's composite).
  std::chrono::steady_clock::time_point passEnd;
  if (pieces)
    view3DPassHook() = [&passEnd] {
      gpuFinish();
      passEnd = std::chrono::steady_clock::now();
    };
  const auto frame = [&] {
    const auto t0 = std::chrono::steady_clock::now();
    makeWindowCurrent(*window);
    if (parts)
      beginKeptWindowFrame(window->width, window->height, 0, 0, 0, 1, true);
    else
      beginWindowFrame(window->width, window->height, 0, 0, 0, 1, true);
    gpuFinish();
    const auto t1 = std::chrono::steady_clock::now();
    if (orbit) app->renderer3d->camera.yaw += 0.01;
    renderer.redrawDamage = parts;
    runFrame(*app, 1.0 / 60);
    renderer.redrawDamage = false;
    gpuFinish();
    const auto t2 = std::chrono::steady_clock::now();
    if (parts) {
      presentDrawnParts(*window, renderer);
    } else {
      presentWindow(*window);
      forgetKeptPicture(renderer);
    }
    gpuFinish();
    clearMs = std::chrono::duration<double, std::milli>(t1 - t0).count();
    passMs = pieces ? std::chrono::duration<double, std::milli>(passEnd - t1).count() : 0;
    drawMs = std::chrono::duration<double, std::milli>(t2 - t1).count();
    presentMs = msSince(t2);
    std::int64_t drawn = 0;
    for (const GpuRect& r : renderer.damage) drawn += r.width * r.height;
    drawnShare = static_cast<double>(drawn) / static_cast<double>(window->width * window->height);
  };
  for (int i = 0; i < 10; ++i) frame();
  if (app->view3D.stats.cpuMs <= 0) {
    state.SkipWithError("the frames did not draw the 3D view");
  } else if (renderer.damage.empty() || renderer.lastDrawCalls == 0) {
    state.SkipWithError("the frames drew nothing into the window");
  } else {
    double cpu = 0, gpu = 0, clear = 0, draw = 0, present = 0, share = 0, pass = 0;
    std::int64_t frames = 0;
    for (auto _ : state) {
      const auto w0 = std::chrono::steady_clock::now();
      const double c0 = bench::threadCpuMs();
      frame();
      cpu += bench::threadCpuMs() - c0;
      state.SetIterationTime(
          std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count());
      gpu += app->view3D.stats.gpuMs;
      clear += clearMs;
      draw += drawMs;
      present += presentMs;
      share += drawnShare;
      pass += passMs;
      ++frames;
    }
    const auto n = static_cast<double>(frames);
    state.counters["cpu_ms"] = cpu / n;
    state.counters["gpu_ms"] = gpu / n;
    state.counters["clear_ms"] = clear / n;
    state.counters["frame_ms"] = draw / n;
    state.counters["ui_render_ms"] = app->frameValues.uiRenderMs;
    state.counters["present_ms"] = present / n;
    state.counters["drawn_share"] = share / n;
    if (pieces) {
      state.counters["build_and_3d_pass_ms"] = pass / n;
      state.counters["ui_draw_ms"] = (draw - pass) / n;
    }
    state.counters["samples"] = static_cast<double>(app->view3D.stats.samples);
    // 1 where the 3D picture was copied into the window rather than drawn as a textured quad.
    state.counters["picture_copied"] = static_cast<double>(renderer.lastBlits);
    state.SetLabel(std::string(app->renderer3d->light ? "light path" : "full path") +
                   (parts ? ", drawn in parts" : ", drawn whole"));
  }
  view3DPassHook() = nullptr;
  stopMachineForExit(*app);
  releaseApp(app);
  closeOsWindow(*window);
}

void emptyJob(AppState&) {}

void designWithToolpaths(AppState& app) {
  app.doc = newDocument();
  bench::fillFrameDesign(*app.doc, 2000);
  bench::addFrameToolpaths(*app.doc, 50, 2000);
  showPanel(app, kToolpathsPanelId);
}

void BM_EmptyJobFrame(benchmark::State& state) { timeMainWindowFrames(state, emptyJob); }
BENCHMARK(BM_EmptyJobFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(200);

void BM_ProjectFrame(benchmark::State& state) { timeMainWindowFrames(state, designWithToolpaths); }
BENCHMARK(BM_ProjectFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(100);

void BM_EmptyJob3DFrame(benchmark::State& state) {
  time3DViewFrames(state, emptyJob, state.range(0) != 0);
}
BENCHMARK(BM_EmptyJob3DFrame)
    ->ArgName("orbit")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(40);

void BM_Project3DFrame(benchmark::State& state) {
  time3DViewFrames(state, designWithToolpaths, state.range(0) != 0);
}
BENCHMARK(BM_Project3DFrame)
    ->ArgName("orbit")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(40);

// The same frames parted into pieces, each finished before the next starts.
void BM_EmptyJob3DFramePieces(benchmark::State& state) {
  time3DViewFrames(state, emptyJob, state.range(0) != 0, true);
}
BENCHMARK(BM_EmptyJob3DFramePieces)
    ->ArgName("orbit")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(40);

void BM_Project3DFramePieces(benchmark::State& state) {
  time3DViewFrames(state, designWithToolpaths, state.range(0) != 0, true);
}
BENCHMARK(BM_Project3DFramePieces)
    ->ArgName("orbit")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(40);

}  // namespace

BENCHMARK_MAIN();
