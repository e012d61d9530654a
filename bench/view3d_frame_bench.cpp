// The 3D view's frame (drawView3D) in off-screen 1280 x 800 frames on Mesa's software OpenGL
// (EGL, surfaceless), 120 orbit frames per arm (yaw +0.01 rad a frame, the pointer moving so the
// hover pick runs). Goals: the model view (a 1000 x 1000 relief, 50 toolpaths with 1,000,000
// segments in all, vectors on, the block on) at most 4 ms of the UI thread's CPU per frame; the
// preview (the same toolpaths over a 1000 x 1000 simulated stock) at most 6 ms; no upload after
// the first frame, checked before anything is timed; CPU within 1.5 x across reliefs of 250,
// 1000 and 2000 cells a side, within 10 % from 100,000 to 1,000,000 segments, and at most 1 ms
// more from 10 to 50 toolpaths.
//
// Counters: cpu_ms (CLOCK_THREAD_CPUTIME_ID over drawView3D), gpu_ms (the frame timer's last
// result) and wall_ms (the frame with gpuFinish; on llvmpipe the GPU is the CPU's other threads);
// sends and sent_bytes: the calls of drawView3D that send data, and the bytes sent, per frame.
// The stock is cut by the raster's first 200,000 moves only: cutting all of them on llvmpipe
// would take most of the run, and the stock's frame cost follows its grid, not its cuts.
//
// BM_ModelViewBareGl: the same orbit frames beside a hand-written OpenGL renderer of the same
// scene (bare_gl_scene.h: the gradient, every cell of the relief as two triangles, the block
// and its edges, the toolpaths' and vectors' lines; no UI, no level of detail) at the same size,
// camera and sample count; its picture is checked first to show the relief and the lines.
// Counters: wall_ms and bare_wall_ms (medians, gpuFinish included), cpu_ms and bare_cpu_ms
// (the UI thread's), ratio = wall_ms / bare_wall_ms and cpu_ratio; driver_ms is the thread CPU
// time inside GL calls of drawView3D, ours_ms the rest. Goal: ratio at most 1.5. Argument
// light: the view on its light path (no multisampling) and the peer single-sampled too.
//
// BM_JobFrame: the two jobs of the program's own 3D goals at 1500 x 900 on the light path (the
// one the program takes on llvmpipe), 60 frames each, still or orbiting: an empty job (the
// default 300 x 150 block) and a project of 2,000 objects with 50 calculated toolpaths (vectors
// and toolpaths shown). Goals: an empty job's frame at most 30 ms and the project's at most
// 60 ms of wall time with the GPU's work (gpuFinish), orbit included. wall_ms is the frame with
// the UI's drawing of the picture and gpuFinish, pass_ms drawView3D alone with gpuFinish (the 3D
// pass), gpu_ms the frame timer's, cpu_ms the UI thread's in drawView3D, sent_bytes what a frame
// uploads; medians. The view must have drawn its lines (the project) before anything is timed.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "bare_gl_scene.h"
#include "document/document.h"
#include "finishing_raster.h"
#include "fonts/ttf/ttf.h"
#include "frame_design.h"
#include "gl_tape.h"
#include "gpu/gpu.h"
#include "gpu/gpu_atlas.h"
#include "offscreen_gl.h"
#include "relief/relief.h"
#include "simulation/scene/renderer.h"
#include "simulation/scene/scene.h"
#include "simulation/stock/stock.h"
#include "state/app_state.h"
#include "ui/widgets/widgets.h"
#include "views/view3d/design_overlays.h"
#include "views/view3d/scene_cache.h"
#include "views/view3d/view3d.h"

namespace torlen {
namespace {

constexpr const char* kView3DRegular = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kView3DBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
constexpr int kW = 1280, kH = 800;
constexpr int kOrbitFrames = 120;

double view3DThreadMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double view3DWallMs() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

struct View3DScene {
  OsWindowRef window = std::make_shared<OsWindow>();
  AppStateRef app = newAppState(nullptr);
  GpuFramebuffer target;

  // A relief of cells x cells over the 300 x 150 mm job, toolpaths between them holding the
  // raster's first segments moves, and 2,000 vector segments.
  View3DScene(std::int64_t cells, std::int64_t segments, std::int64_t toolpaths, bool preview) {
    bench::startOffscreenGl();
    bench::tapeGlCalls();
    window->width = kW;
    window->height = kH;
    app->ui = newUiContext(window, newRenderer2D(),
                           loadGlyphAtlas(kView3DRegular, gpuAtlasTextureMaker()),
                           loadGlyphAtlas(kView3DBold, gpuAtlasTextureMaker()));
    app->renderer = app->ui->renderer;
    app->renderer3d = newRenderer3D();
    target = newGpuFramebuffer(kW, kH, false, 1, tfRGBA8, false);
    app->doc = newDocument();
    JobSetup& job = app->doc->job;
    job.width = app->doc->baseWidth = 300;
    job.height = app->doc->baseHeight = 150;
    job.thickness = app->doc->baseThickness = 20;
    app->settings.showToolpaths3D = true;
    app->settings.showVectors3D = true;
    View3DState& v = app->view3D;
    v.reliefSurfaceDirty = false;
    v.toolpathBatchesDirty = false;

    app->relief = std::make_shared<Relief>();
    app->relief->components.push_back(newComponent());
    app->relief->dirty = false;
    const double cell = 300.0 / static_cast<double>(cells);
    v.reliefSurface = newHeightFieldSurface(cells, cells / 2, {0, 0}, cell);
    cells_ = cells;
    cell_ = cell;
    heights_.assign(static_cast<std::size_t>(cells * (cells / 2)), 0);
    std::vector<float>& heights = heights_;
    for (std::int64_t j = 0; j < cells / 2; ++j)
      for (std::int64_t i = 0; i < cells; ++i)
        heights[static_cast<std::size_t>(j * cells + i)] =
            static_cast<float>(bench::finishingRelief((static_cast<double>(i) + 0.5) * cell,
                                                      (static_cast<double>(j) + 0.5) * cell));
    uploadHeights(*v.reliefSurface, heights);

    const Toolpath raster = bench::finishingRaster(segments);
    const auto last = static_cast<std::int64_t>(raster.moves.size()) - 1;
    const std::int64_t each = segments / toolpaths;
    for (std::int64_t t = 0; t < toolpaths; ++t) {
      auto path = std::make_shared<Toolpath>();
      app->doc->toolpaths.push_back(path);
      LineBatch batch = newLineBatch();
      const std::uint32_t colour = packColor(0.2, 0.3 + 0.01 * static_cast<double>(t), 0.9, 1);
      for (std::int64_t k = t * each; k < std::min((t + 1) * each, last); ++k) {
        const Move& a = raster.moves[static_cast<std::size_t>(k)];
        const Move& b = raster.moves[static_cast<std::size_t>(k + 1)];
        addLine(*batch, {a.x, a.y, a.z}, {b.x, b.y, b.z}, colour);
      }
      v.toolpathBatches.push_back(batch);
    }
    v.vectorBatch = newLineBatch();
    for (int k = 0; k < 2000; ++k) {
      const double a = k * 0.00314159, b = (k + 1) * 0.00314159;
      addLine(*v.vectorBatch, {150 + 60 * std::cos(a), 75 + 60 * std::sin(a), 0},
              {150 + 60 * std::cos(b), 75 + 60 * std::sin(b), 0}, packColor(0, 0, 0, 1));
    }

    // Held as the toolpath commands and the vector overlay hold them, so the frame keeps them.
    app->command.toolpathLines = v.toolpathBatches;
    app->command.toolpathDrawingsStale = false;
    v.vectorKey = vectorOverlayKey(*app, false);
    v.vectorForceRebuild = false;

    OrbitCamera& camera = app->renderer3d->camera;
    setViewByName(camera, "iso");
    Box3 box;
    box.minX = 0;
    box.minY = 0;
    box.minZ = -20;
    box.maxX = 300;
    box.maxY = 150;
    box.maxZ = 0;
    fitCameraToBox(camera, box, kW, kH, 40);

    if (preview) {
      app->settings.simResolution = cells;
      app->dock.activeFeature = fkPreview;
      app->simulation.shown = true;
      frame(0);  // makes the stock
      StockSimObject& sim = *app->simulation.stock;
      queueToolpath(sim, bench::finishingRaster(200000), {0.3f, 0.6f, 0.9f});
      restartStockSim(sim);
      advanceStockSim(sim, -1);
      gpuFinish();
    }
  }
  ~View3DScene() {
    releaseSceneCache3D(*app);
    dropAppState(app);
  }

  std::vector<float> heights_;  // the relief's, row-major
  std::int64_t cells_ = 0;
  double cell_ = 0;

  struct Figures {
    double cpuMs = 0, wallMs = 0, bareMs = 0;
    std::int64_t sends = 0, sentBytes = 0;  // what drawView3D sent to the GPU
  };
  // tally: the thread CPU time inside GL calls of drawView3D added up in the tape.
  Figures frame(int index, bool tally = false) {
    bench::GlTape& tape = bench::glTape();
    renderTo(target, clearOp(0, 0, 0, 0, false));
    const double wall = view3DWallMs();
    beginUiFrame(*app->ui, 1.0 / 60);
    app->ui->mouse = {400.0 + index % 200, 300.0 + (index * 7) % 150};
    app->renderer3d->camera.yaw += 0.01;
    tape.tallying = tally;
    const std::int64_t sends = tape.sends, sentBytes = tape.sentBytes;
    const double start = view3DThreadMs();
    drawView3D(*app, UiRect{0, 0, kW, kH});
    const double cpu = view3DThreadMs() - start;
    const Figures sent{0, 0, 0, tape.sends - sends, tape.sentBytes - sentBytes};
    tape.tallying = false;
    endUiFrame(*app->ui);
    gpuFinish();
    endRenderTo(nullptr);
    const double wallMs = view3DWallMs() - wall;
    return {cpu, wallMs, 0, sent.sends, sent.sentBytes};
  }

  // Every batch uploaded and unchanged: the timed frames upload nothing.
  bool settled() const {
    const View3DState& v = app->view3D;
    for (const LineBatch& b : v.toolpathBatches)
      if (b->dirty || b->uploadedCount != static_cast<std::int64_t>(b->vertices.size()))
        return false;
    const SceneCache3D& c = *sceneCache3D(*app);
    // The block and the model view's vectors are not drawn over the simulated stock.
    const bool model = !app->simulation.shown;
    return !(model && (v.vectorBatch->dirty || c.block->dirty)) && !c.background->dirty &&
           !c.edges->dirty && !c.axes->dirty;
  }

  void measure(benchmark::State& state) {
    for (int i = 1; i < 4; ++i) frame(i);
    if (!settled()) {
      state.SkipWithError("a batch is still uploaded after the first frames");
      return;
    }
    double cpu = 0, wall = 0, gpu = 0, sends = 0, sentBytes = 0;
    int n = 0;
    for (auto _ : state) {
      for (int i = 0; i < kOrbitFrames; ++i) {
        const Figures f = frame(i);
        cpu += f.cpuMs;
        wall += f.wallMs;
        sends += static_cast<double>(f.sends);
        sentBytes += static_cast<double>(f.sentBytes);
        gpu += app->view3D.stats.gpuMs;
        ++n;
      }
    }
    state.counters["cpu_ms"] = cpu / n;
    state.counters["wall_ms"] = wall / n;
    state.counters["gpu_ms"] = gpu / n;
    state.counters["segments"] = static_cast<double>(app->view3D.stats.toolpathSegments);
    // What an orbit frame sends: its surfaces' block lists when the camera changes them.
    state.counters["sends"] = sends / n;
    state.counters["sent_bytes"] = sentBytes / n;
  }

  // The peer: the same relief grid, block, toolpath and vector lines, drawn by hand.
  std::unique_ptr<bench::BareGlScene> makeBareScene(bool light) const {
    auto bare = std::make_unique<bench::BareGlScene>(kW, kH, light ? 0 : 4);
    bare->setRelief(heights_, static_cast<int>(cells_), static_cast<int>(cells_ / 2), cell_);
    const JobSetup& job = app->doc->job;
    bare->setBlock({0, 0, static_cast<float>(-job.thickness)},
                   {static_cast<float>(job.width), static_cast<float>(job.height), 0});
    const auto lines = [](const LineBatchObject& b) {
      std::vector<bench::BareGlScene::LineVertex> out;
      out.reserve(b.vertices.size());
      for (const LineVertex& v : b.vertices) out.push_back({v.x, v.y, v.z, v.colour});
      return out;
    };
    for (const LineBatch& b : app->view3D.toolpathBatches) bare->addLines(lines(*b), 1);
    bare->addLines(lines(*app->view3D.vectorBatch), 1.5);
    bare->uploadLines();
    return bare;
  }

  // The peer's frame at the view's camera: its wall and CPU time.
  static std::pair<double, double> bareFrame(bench::BareGlScene& bare, const Mat4& viewProj) {
    const double wall = view3DWallMs(), cpu = view3DThreadMs();
    bare.frame(viewProj.m.data());
    const double cpuMs = view3DThreadMs() - cpu;
    gpuFinish();
    return {view3DWallMs() - wall, cpuMs};
  }

  // The peer's picture shows the relief and the lines: pixels far from the gradient, some of
  // them of the toolpaths' blue.
  static bool bareDrawsTheScene(benchmark::State& state, const bench::BareGlScene& bare) {
    const std::vector<std::uint8_t> p = bare.pixels();
    std::int64_t scene = 0, blue = 0;
    for (std::size_t k = 0; k < p.size(); k += 4) {
      scene += std::abs(p[k] - 237) + std::abs(p[k + 1] - 241) + std::abs(p[k + 2] - 246) > 60 &&
               std::abs(p[k] - 201) + std::abs(p[k + 1] - 214) + std::abs(p[k + 2] - 230) > 60;
      blue += p[k + 2] > p[k] + 80;
    }
    const auto all = static_cast<std::int64_t>(p.size() / 4);
    if (scene < all / 10 || blue < 1000 || bare.reliefTriangles() == 0 ||
        bare.lineSegments() == 0) {
      state.SkipWithError("the bare GL renderer drew no scene");
      return false;
    }
    return true;
  }

  // Each orbit frame of the view and the peer's frame at the same camera, one after the other.
  void measureAgainstBareGl(benchmark::State& state, bool light) {
    setLightScenePath(*app->renderer3d, light);
    for (int i = 1; i < 4; ++i) frame(i);
    std::unique_ptr<bench::BareGlScene> bare = makeBareScene(light);
    bareFrame(*bare, app->renderer3d->viewProj);
    if (!bareDrawsTheScene(state, *bare)) return;
    if (app->view3D.stats.toolpathSegments <= 0 || app->view3D.stats.reliefSurface.triangles <= 0) {
      state.SkipWithError("the view drew no toolpaths or relief");
      return;
    }
    bench::GlTape& tape = bench::glTape();
    std::vector<double> cpu, wall, bareCpu, bareWall;
    double driver = 0, tallied = 0;
    for (auto _ : state) {
      for (int i = 0; i < kOrbitFrames; ++i) {
        tape.driverMs = 0;
        const Figures f = frame(i, true);
        driver += tape.driverMs;
        tallied += f.cpuMs;
        cpu.push_back(f.cpuMs);
        wall.push_back(f.wallMs);
        const auto [w, c] = bareFrame(*bare, app->renderer3d->viewProj);
        bareWall.push_back(w);
        bareCpu.push_back(c);
      }
    }
    const auto median = [](std::vector<double> v) {
      std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
      return v[v.size() / 2];
    };
    const auto n = static_cast<double>(cpu.size());
    state.counters["wall_ms"] = median(wall);
    state.counters["bare_wall_ms"] = median(bareWall);
    state.counters["ratio"] = median(wall) / median(bareWall);
    state.counters["cpu_ms"] = median(cpu);
    state.counters["bare_cpu_ms"] = median(bareCpu);
    state.counters["cpu_ratio"] = median(cpu) / median(bareCpu);
    state.counters["driver_ms"] = driver / n;
    state.counters["ours_ms"] = (tallied - driver) / n;
    state.counters["relief_triangles"] =
        static_cast<double>(app->view3D.stats.reliefSurface.triangles);
    state.counters["bare_triangles"] = static_cast<double>(bare->reliefTriangles());
  }
};

// Arguments: relief cells a side, toolpath segments, toolpaths.
void BM_ModelViewOrbit(benchmark::State& state) {
  View3DScene scene(state.range(0), state.range(1), state.range(2), false);
  scene.measure(state);
}
BENCHMARK(BM_ModelViewOrbit)
    ->Args({1000, 1000000, 50})
    ->Args({250, 1000000, 50})
    ->Args({2000, 1000000, 50})
    ->Args({1000, 100000, 50})
    ->Args({1000, 1000000, 10})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_PreviewOrbit(benchmark::State& state) {
  View3DScene scene(state.range(0), state.range(1), state.range(2), true);
  scene.measure(state);
}
BENCHMARK(BM_PreviewOrbit)->Args({1000, 1000000, 50})->Unit(benchmark::kMillisecond)->Iterations(1);

// Arguments: relief cells a side, toolpath segments, toolpaths, light.
void BM_ModelViewBareGl(benchmark::State& state) {
  View3DScene scene(state.range(0), state.range(1), state.range(2), false);
  scene.measureAgainstBareGl(state, state.range(3) != 0);
}
BENCHMARK(BM_ModelViewBareGl)
    ->ArgNames({"cells", "segments", "toolpaths", "light"})
    ->Args({1000, 1000000, 50, 0})
    ->Args({1000, 1000000, 50, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The view as the program shows it on llvmpipe: its own camera framing, its own toolpath and
// vector drawings of the document.
struct JobView3D {
  static constexpr int kJobW = 1500, kJobH = 900;
  OsWindowRef window = std::make_shared<OsWindow>();
  AppStateRef app = newAppState(nullptr);
  GpuFramebuffer target;

  explicit JobView3D(bool project) {
    bench::startOffscreenGl();
    bench::tapeGlCalls();
    window->width = kJobW;
    window->height = kJobH;
    app->ui = newUiContext(window, newRenderer2D(),
                           loadGlyphAtlas(kView3DRegular, gpuAtlasTextureMaker()),
                           loadGlyphAtlas(kView3DBold, gpuAtlasTextureMaker()));
    app->renderer = app->ui->renderer;
    app->renderer3d = newRenderer3D();
    setLightScenePath(*app->renderer3d, true);
    target = newGpuFramebuffer(kJobW, kJobH, false, 1, tfRGBA8, false);
    app->doc = newDocument();
    if (project) {
      bench::fillFrameDesign(*app->doc, 2000);
      bench::addFrameToolpaths(*app->doc, 50, 2000);
      app->doc->baseWidth = app->doc->job.width;
      app->doc->baseHeight = app->doc->job.height;
    }
    app->settings.showToolpaths3D = true;
    app->settings.showVectors3D = true;
  }
  ~JobView3D() {
    releaseSceneCache3D(*app);
    dropAppState(app);
  }

  struct Figures {
    double cpuMs = 0, wallMs = 0, passMs = 0;
    std::int64_t sentBytes = 0;
  };
  Figures frame(int index, bool orbit) {
    const std::int64_t sent = bench::glTape().sentBytes;
    renderTo(target, clearOp(0, 0, 0, 0, false));
    const double wall = view3DWallMs();
    beginUiFrame(*app->ui, 1.0 / 60);
    // The pointer moves over the view, so the hover pick runs as it does under a moving mouse.
    app->ui->mouse = {400.0 + index % 200, 300.0 + (index * 7) % 150};
    if (orbit) app->renderer3d->camera.yaw += 0.01;
    const double start = view3DThreadMs();
    drawView3D(*app, UiRect{0, 0, kJobW, kJobH});
    const double cpu = view3DThreadMs() - start;
    // The 3D pass alone, its GPU work included, before the UI draws the picture into the window.
    gpuFinish();
    const double pass = view3DWallMs() - wall;
    endUiFrame(*app->ui);
    gpuFinish();
    endRenderTo(nullptr);
    return {cpu, view3DWallMs() - wall, pass, bench::glTape().sentBytes - sent};
  }

  void measure(benchmark::State& state, bool project, bool orbit) {
    for (int i = 0; i < 4; ++i) frame(i, false);
    if (project && (app->view3D.stats.toolpathSegments <= 0 || !app->view3D.vectorBatch ||
                    lineBatchLen(*app->view3D.vectorBatch) == 0)) {
      state.SkipWithError("the view drew no toolpaths or vectors");
      return;
    }
    std::vector<double> cpu, wall, gpu, pass;
    double sent = 0;
    for (auto _ : state) {
      for (int i = 0; i < 60; ++i) {
        const Figures f = frame(i, orbit);
        sent += static_cast<double>(f.sentBytes);
        cpu.push_back(f.cpuMs);
        wall.push_back(f.wallMs);
        pass.push_back(f.passMs);
        gpu.push_back(app->view3D.stats.gpuMs);
      }
    }
    const auto median = [](std::vector<double> v) {
      std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
      return v[v.size() / 2];
    };
    const double goal = project ? 60 : 30;
    state.counters["wall_ms"] = median(wall);
    state.counters["pass_ms"] = median(pass);
    state.counters["gpu_ms"] = median(gpu);
    state.counters["cpu_ms"] = median(cpu);
    state.counters["of_goal"] = median(wall) / goal;
    state.counters["segments"] = static_cast<double>(app->view3D.stats.toolpathSegments);
    state.counters["sent_bytes"] = sent / static_cast<double>(wall.size());
    // The design's segments: in the document's overlay, and drawn (thinned on the light path).
    const SceneCache3D& cache = *sceneCache3D(*app);
    const LineBatchObject* fine = app->view3D.vectorBatch.get();
    const LineBatchObject* drawn =
        cache.thinVectors.lines && cache.detailTolerance > 0 ? cache.thinVectors.lines.get() : fine;
    state.counters["vector_segments"] = fine ? static_cast<double>(lineBatchLen(*fine) / 2) : 0;
    state.counters["vectors_drawn"] = drawn ? static_cast<double>(lineBatchLen(*drawn) / 2) : 0;
  }
};

// Arguments: project (0 the empty job), orbit.
void BM_JobFrame(benchmark::State& state) {
  JobView3D view(state.range(0) != 0);
  view.measure(state, state.range(0) != 0, state.range(1) != 0);
}
BENCHMARK(BM_JobFrame)
    ->ArgNames({"project", "orbit"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
}  // namespace torlen

BENCHMARK_MAIN();
