// Goals, absolute (no peer draws this view): on a 1500 x 900 view of a 2,000-object design
// (1,500 closed paths of 100 line vertices, 400 paths of 20 arcs and Bezier curves, 100 texts
// of 10 glyph outlines) with grid and rulers on, the UI thread's CPU time in drawView2D and in
// building the renderer's vertices is at most 10 ms a frame for still and pan frames, 25 ms for
// wheel-zoom frames (15 % a step) and at most 2 ms above still frames for hover frames. Each run
// is 120 frames on Mesa's software OpenGL, off-screen; the wall time per frame with the flush is
// reported beside it. The design is also run at 500 and 8,000 objects for the growth per drawn
// segment, and a pan zoomed in 10x.

#include <benchmark/benchmark.h>
#include <time.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "document/object_edit.h"
#include "fonts/ttf/ttf.h"
#include "frame_design.h"
#include "geometry/path/path_build.h"
#include "gpu/gpu.h"
#include "gpu/gpu_atlas.h"
#include "offscreen_gl.h"
#include "state/app_state.h"
#include "ui/render/render.h"
#include "ui/widgets/widgets.h"
#include "views/view2d/view2d.h"

namespace torlen {
namespace {

constexpr const char* kRegular = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
constexpr int kWidth = 1500, kHeight = 900, kFrames = 120;

double threadMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// objects x (1,500 closed polygons of 100 vertices, 400 curved paths, 100 texts) per 2,000 on a
// 1200 x 800 mm job.
AppStateRef design(const UiContextRef& ui, int objects) {
  AppStateRef app = newAppState(nullptr);
  app->doc = newDocument();
  app->ui = ui;
  app->renderer = ui->renderer;  // one renderer, as the shell has it
  bench::fillFrameDesign(*app->doc, objects);
  app->view.view2D = {{600, 400}, 1, UiRect{0, 0, kWidth, kHeight}};
  zoomExtents2D(*app);
  return app;
}

struct Frames {
  OsWindowRef window = std::make_shared<OsWindow>();
  UiContextRef ctx;
  GpuFramebuffer target;
  Frames() {
    bench::startOffscreenGl();
    window->width = kWidth;
    window->height = kHeight;
    ctx = newUiContext(window, newRenderer2D(), loadGlyphAtlas(kRegular, gpuAtlasTextureMaker()),
                       loadGlyphAtlas(kBold, gpuAtlasTextureMaker()));
    target = newGpuFramebuffer(kWidth, kHeight, false, 1, tfRGBA8, false);
  }
};

Frames& frames() {
  static Frames f;
  return f;
}

enum Motion { kStill, kPan, kZoom, kHover };

InputEvent mouseEvent(InputEventKind kind, double x, double y, std::uint8_t button = 0) {
  InputEvent e;
  e.kind = kind;
  e.x = x;
  e.y = y;
  e.button = button;
  return e;
}

// CPU ms per frame in the view (drawView2D and the flush that builds and sends its vertices),
// and wall ms per frame with the GPU's work.
void runFrames(benchmark::State& state, Motion motion, int objects, double zoomIn) {
  Frames& f = frames();
  AppStateRef app = design(f.ctx, objects);
  app->view.view2D.zoom *= zoomIn;
  UiContext& ui = *f.ctx;
  double cpu = 0, wall = 0;
  long count = 0;
  for (auto _ : state) {
    feedInputEvent(ui, mouseEvent(ieMouseMove, 750, 450));
    if (motion == kPan) feedInputEvent(ui, mouseEvent(ieMouseDown, 750, 450, 3));
    for (int i = 0; i < kFrames; ++i) {
      if (motion == kPan) feedInputEvent(ui, mouseEvent(ieMouseMove, 750 + (i + 1) * 5, 450));
      if (motion == kHover) feedInputEvent(ui, mouseEvent(ieMouseMove, 300 + i * 7, 300 + i * 3));
      if (motion == kZoom) {
        InputEvent e = mouseEvent(ieWheel, 750, 450);
        e.dy = i % 24 < 12 ? 1 : -1;
        feedInputEvent(ui, e);
      }
      renderTo(f.target, clearOp(0, 0, 0, 0, false));
      const auto w0 = std::chrono::steady_clock::now();
      const double c0 = threadMs();
      beginUiFrame(ui, 1.0 / 60);
      drawView2D(*app);
      endUiFrame(ui);
      cpu += threadMs() - c0;
      gpuFinish();
      endRenderTo(nullptr);
      wall +=
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - w0).count();
      ++count;
    }
    if (motion == kPan) {
      feedInputEvent(ui, mouseEvent(ieMouseUp, 750 + kFrames * 5, 450, 3));
      beginUiFrame(ui, 1.0 / 60);
      drawView2D(*app);
      endUiFrame(ui);
    }
  }
  state.counters["cpu_ms_per_frame"] = cpu / static_cast<double>(count);
  state.counters["wall_ms_per_frame"] = wall / static_cast<double>(count);
}

void BM_Still(benchmark::State& s) { runFrames(s, kStill, static_cast<int>(s.range(0)), 1); }
void BM_Pan(benchmark::State& s) { runFrames(s, kPan, static_cast<int>(s.range(0)), 1); }
void BM_PanZoomedIn(benchmark::State& s) { runFrames(s, kPan, 2000, 10); }
void BM_WheelZoom(benchmark::State& s) { runFrames(s, kZoom, 2000, 1); }
void BM_Hover(benchmark::State& s) { runFrames(s, kHover, 2000, 1); }

BENCHMARK(BM_Still)->Arg(500)->Arg(2000)->Arg(8000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pan)->Arg(500)->Arg(2000)->Arg(8000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PanZoomedIn)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WheelZoom)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Hover)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace torlen

BENCHMARK_MAIN();
