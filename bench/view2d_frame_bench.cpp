// Goals, absolute (no peer draws this view): on a 1500 x 900 view of a 2,000-object design
// (1,500 closed paths of 100 line vertices, 400 paths of 20 arcs and Bezier curves, 100 texts
// of 10 glyph outlines) with 50 calculated toolpaths, a 512 x 512 px bitmap and a relief
// component, grid and rulers on, the UI thread's CPU time in drawView2D and in building and
// sending the renderer's vertices is at most 10 ms a frame for still frames and flat in the
// number of toolpath segments (100,000 and 1,000,000), within 2 x that for pan and wheel-zoom
// frames (15 % a step; the frame after the last step, which draws the exact pictures, is
// reported beside them), and at most 2 ms above still frames for hover frames. Each run is 60
// frames on Mesa's software OpenGL, off-screen; the wall time per frame with the GPU's work is
// reported beside it. The design is also run at 500 and 8,000 objects without toolpaths for the
// growth per drawn segment, and a pan zoomed in 10x. A drag of one object among the 2,000
// (with and without 100,000 toolpath segments shown) is at most 8 ms of that CPU time and 16 ms
// wall a frame; the dragged object must land where the pointer left it. Before timing, a frame of
// each scene must show every toolpath segment, the bitmap's and the component's pictures and enough
// drawn pixels, or the run fails.

#include <benchmark/benchmark.h>
#include <time.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "commands/command_fixtures.h"
#include "document/object_edit.h"
#include "document/object_query.h"
#include "document/selection.h"
#include "fonts/ttf/ttf.h"
#include "frame_design.h"
#include "geometry/path/path_build.h"
#include "gpu/gpu.h"
#include "gpu/gpu_atlas.h"
#include "imaging/bitmap.h"
#include "offscreen_gl.h"
#include "relief/compose.h"
#include "relief/relief.h"
#include "state/app_state.h"
#include "ui/render/render.h"
#include "ui/widgets/widgets.h"
#include "views/view2d/view2d.h"

namespace torlen {
namespace {

constexpr const char* kRegular = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
constexpr int kWidth = 1500, kHeight = 900, kFrames = 60;
constexpr int kToolpaths = 50;

double threadMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// A 512 x 512 px photo-like bitmap of 100 x 100 mm at (50, 50).
DocObjectPtr sceneBitmap() {
  auto bitmap = std::make_shared<Bitmap>();
  bitmap->id = nextBitmapId();
  bitmap->width = bitmap->height = 512;
  bitmap->pixels.resize(512 * 512 * 4);
  for (std::size_t i = 0; i < bitmap->pixels.size(); ++i)
    bitmap->pixels[i] = static_cast<std::uint8_t>(i % 4 == 3 ? 255 : (i * 7 / 4) % 256);
  auto object = std::make_shared<DocObject>();
  object->kind = okBitmap;
  object->bitmap = bitmap;
  object->origin = {50, 50};
  object->size = {100, 100};
  return object;
}

// objects x (1,500 closed polygons of 100 vertices, 400 curved paths, 100 texts) per 2,000 on a
// 1200 x 800 mm job; with toolpath moves, 50 toolpaths sharing them, the bitmap and one
// 100 x 80 mm component on a 1 mm relief.
AppStateRef design(const UiContextRef& ui, int objects, int toolpathMoves) {
  AppStateRef app = newAppState(nullptr);
  app->doc = newDocument();
  app->ui = ui;
  app->renderer = ui->renderer;  // one renderer, as the shell has it
  bench::fillFrameDesign(*app->doc, objects);
  if (toolpathMoves > 0) {
    bench::addFrameToolpaths(*app->doc, kToolpaths, toolpathMoves / kToolpaths);
    addObject(*app->doc, sceneBitmap());
    app->relief = newRelief(app->doc->job.width, app->doc->job.height, {0, 0}, 1200);
    test::commandLeaf(*app->relief, 600, 300, 100, 80);
    refreshRelief(*app->relief);
  }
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

enum Motion { kStill, kPan, kZoom, kHover, kDrag };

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
// One frame of the scene drawn and read back: every toolpath segment drawn, the bitmap's
// texture and the component's picture made where the whole job is in view (zoomed in, both lie
// outside it and are not drawn), and at least 2 % of the pixels off the view's commonest colour
// (the canvas). Empty when it did.
std::string checkFrame(AppState& app, UiContext& ui, GpuFramebuffer& target, int toolpathMoves,
                       bool wholeJobShown) {
  renderTo(target, clearOp(0, 0, 0, 0, false));
  beginUiFrame(ui, 1.0 / 60);
  drawView2D(app);
  endUiFrame(ui);
  endRenderTo(nullptr);
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kWidth) * kHeight * 4);
  readFramebufferPixels(target, 0, 0, kWidth, kHeight, pixels);
  std::map<std::uint32_t, std::int64_t> counts;
  for (std::size_t i = 0; i < pixels.size(); i += 4)
    ++counts[pixels[i] | pixels[i + 1] << 8 | pixels[i + 2] << 16];
  std::int64_t most = 0;
  for (const auto& [colour, n] : counts) most = std::max(most, n);
  const std::int64_t drawn = std::int64_t{kWidth} * kHeight - most;
  if (drawn < std::int64_t{kWidth} * kHeight / 50)
    return "the frame drew " + std::to_string(drawn) + " pixels";
  if (toolpathMoves == 0) return {};
  if (app.frameValues.toolpathSegments2D != toolpathMoves)
    return "the frame drew " + std::to_string(app.frameValues.toolpathSegments2D) + " of " +
           std::to_string(toolpathMoves) + " toolpath segments";
  if (!wholeJobShown) return {};
  if (view2DPasses(app).bitmapTextures.empty()) return "the frame made no bitmap texture";
  if (view2DPasses(app).componentPictures.empty()) return "the frame made no component picture";
  return {};
}

void runFrames(benchmark::State& state, Motion motion, int objects, int toolpathMoves,
               double zoomIn) {
  Frames& f = frames();
  AppStateRef app = design(f.ctx, objects, toolpathMoves);
  app->view.view2D.zoom *= zoomIn;
  UiContext& ui = *f.ctx;
  if (const std::string fault = checkFrame(*app, ui, f.target, toolpathMoves, zoomIn <= 1);
      !fault.empty()) {
    state.SkipWithError(fault.c_str());
    return;
  }
  // A drag grabs the first polygon's first vertex; its press and the first move past the drag's
  // threshold run before the timed frames, each of which moves it 3 px on.
  Vec2 grab{750, 450};
  DocObjectPtr dragged;
  Rect dragStart = emptyRect();
  if (motion == kDrag) {
    for (const DocObjectPtr& o : app->doc->objects)
      if (o && o->kind == okPath && !o->path.verts.empty()) {
        grab = worldToScreen2D(app->view.view2D, o->path.verts.front().p);
        break;
      }
    feedInputEvent(ui, mouseEvent(ieMouseMove, grab.x, grab.y));
    feedInputEvent(ui, mouseEvent(ieMouseDown, grab.x, grab.y, 1));
    for (const double dx : {0.0, 4.0}) {
      if (dx > 0) feedInputEvent(ui, mouseEvent(ieMouseMove, grab.x + dx, grab.y));
      beginUiFrame(ui, 1.0 / 60);
      drawView2D(*app);
      endUiFrame(ui);
    }
    const std::vector<DocObjectPtr> selected = selectedObjects(*app->doc);
    if (drag2D(*app) != dsMoveVectors || selected.size() != 1) {
      state.SkipWithError("the press did not start a drag of one object");
      return;
    }
    dragged = selected.front();
    dragStart = objectBounds(*dragged);
  }
  double cpu = 0, wall = 0, settle = 0;
  long count = 0, settled = 0;
  for (auto _ : state) {
    feedInputEvent(ui, mouseEvent(ieMouseMove, 750, 450));
    if (motion == kPan) feedInputEvent(ui, mouseEvent(ieMouseDown, 750, 450, 3));
    if (motion == kDrag) feedInputEvent(ui, mouseEvent(ieMouseMove, grab.x + 4, grab.y));
    for (int i = 0; i < kFrames; ++i) {
      if (motion == kPan) feedInputEvent(ui, mouseEvent(ieMouseMove, 750 + (i + 1) * 5, 450));
      if (motion == kDrag)
        feedInputEvent(ui, mouseEvent(ieMouseMove, grab.x + 4 + (i + 1) * 3, grab.y));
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
    if (motion == kDrag) {
      feedInputEvent(ui, mouseEvent(ieMouseUp, grab.x + 4 + kFrames * 3, grab.y, 1));
      beginUiFrame(ui, 1.0 / 60);
      drawView2D(*app);
      endUiFrame(ui);
      const Rect now = objectBounds(*dragged);
      const double moved = (now.minX - dragStart.minX) * app->view.view2D.zoom;
      if (drag2D(*app) != dsNone || std::abs(moved - kFrames * 3) > 1e-3 ||
          std::abs(now.minY - dragStart.minY) > 1e-9) {
        state.SkipWithError("the dragged object did not land where the pointer left it");
        return;
      }
      dragStart = now;
      grab.x += kFrames * 3;
    }
    // The last step's zoom shows in the frame after the loop, scaled; the frame after that,
    // with the wheel at rest, draws the exact pictures.
    if (motion == kZoom) {
      beginUiFrame(ui, 1.0 / 60);
      drawView2D(*app);
      endUiFrame(ui);
      renderTo(f.target, clearOp(0, 0, 0, 0, false));
      const double c0 = threadMs();
      beginUiFrame(ui, 1.0 / 60);
      drawView2D(*app);
      endUiFrame(ui);
      settle += threadMs() - c0;
      gpuFinish();
      endRenderTo(nullptr);
      ++settled;
    }
  }
  state.counters["cpu_ms_per_frame"] = cpu / static_cast<double>(count);
  state.counters["wall_ms_per_frame"] = wall / static_cast<double>(count);
  if (settled > 0) state.counters["settle_cpu_ms"] = settle / static_cast<double>(settled);
}

// Arguments: design objects, toolpath moves.
int objectsArg(const benchmark::State& s) { return static_cast<int>(s.range(0)); }
int movesArg(const benchmark::State& s) { return static_cast<int>(s.range(1)); }
void BM_Still(benchmark::State& s) { runFrames(s, kStill, objectsArg(s), movesArg(s), 1); }
void BM_Pan(benchmark::State& s) { runFrames(s, kPan, objectsArg(s), movesArg(s), 1); }
void BM_PanZoomedIn(benchmark::State& s) { runFrames(s, kPan, 2000, 100'000, 10); }
// Argument: toolpath moves.
void BM_WheelZoom(benchmark::State& s) {
  runFrames(s, kZoom, 2000, static_cast<int>(s.range(0)), 1);
}
void BM_Hover(benchmark::State& s) { runFrames(s, kHover, 2000, static_cast<int>(s.range(0)), 1); }
// Argument: toolpath moves.
void BM_Drag(benchmark::State& s) { runFrames(s, kDrag, 2000, static_cast<int>(s.range(0)), 1); }

BENCHMARK(BM_Still)
    ->Args({500, 0})
    ->Args({2000, 0})
    ->Args({8000, 0})
    ->Args({2000, 100'000})
    ->Args({2000, 1'000'000})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pan)
    ->Args({2000, 0})
    ->Args({2000, 100'000})
    ->Args({2000, 1'000'000})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PanZoomedIn)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WheelZoom)->Arg(100'000)->Arg(1'000'000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Hover)->Arg(100'000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Drag)->Arg(0)->Arg(100'000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace torlen

BENCHMARK_MAIN();
