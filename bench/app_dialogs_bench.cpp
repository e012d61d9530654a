// The application's dialogs in off-screen 1280 x 800 frames on Mesa's software OpenGL (EGL,
// surfaceless). Goals: a Job Setup frame, double-sided with the turn-over picture, a frame
// of each question asked before a job is closed, a Preferences frame on each of its pages and a
// Material Database frame with 500 materials take at most 1 ms of CPU (frame_cpu_ms).
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/app/app_dialogs.h"
#include "dialogs/common/common.h"
#include "dialogs/tooldb/tooldb.h"
#include "document/document.h"
#include "document/material.h"
#include "fonts/ttf/ttf.h"
#include "gpu/gpu.h"
#include "gpu/gpu_atlas.h"
#include "offscreen_gl.h"
#include "state/app_state.h"
#include "ui/widgets/widgets.h"

namespace torlen {
namespace {

// Both faces are read from these fixed paths with no fallback here, so the DejaVu fonts must be
// installed there.
constexpr const char* kAppDialogsRegular = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kAppDialogsBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// Reads the calling thread's CPU clock, so time spent waiting or in other threads, such as
// software GL workers, is not counted. A reading of 2 s and 500,000 ns gives 2000.5; only the
// difference of two readings on one thread means anything.
double appDialogsCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Holds the window, application state and render target that one benchmark draws with. Each
// benchmark function builds its own, so no dialog state passes from one to the next.
struct AppDialogFrames {
  OsWindowRef window = std::make_shared<OsWindow>();
  AppStateRef app = newAppState(nullptr);
  GpuFramebuffer target;
  AppDialogFrames() {
    // GL has to be started before the renderer, the atlas textures and the framebuffer below are
    // made.
    bench::startOffscreenGl();
    window->width = 1280;
    window->height = 800;
    app->ui = newUiContext(window, newRenderer2D(),
                           loadGlyphAtlas(kAppDialogsRegular, gpuAtlasTextureMaker()),
                           loadGlyphAtlas(kAppDialogsBold, gpuAtlasTextureMaker()));
    target = newGpuFramebuffer(1280, 800, false, 1, tfRGBA8, false);
    app->doc = newDocument();
    app->doc->job = defaultJobSetup();
    app->materials = defaultMaterials();
  }
  // The CPU milliseconds of one frame from its start to the flush.
  double frame(const std::function<void()>& dialog) {
    // Binding and clearing the target come before the first clock reading and so stay out of the
    // result.
    renderTo(target, clearOp(0, 0, 0, 0, false));
    const double start = appDialogsCpuMs();
    beginUiFrame(*app->ui, 1.0 / 60);
    dialog();
    endUiFrame(*app->ui);
    const double ms = appDialogsCpuMs() - start;
    // The time is already taken, so neither this wait nor releasing the target adds to it.
    gpuFinish();
    endRenderTo(nullptr);
    return ms;
  }
  // Reports the fastest frame, which is least disturbed by caches and other load. The library's
  // own time column covers the whole of frame(), clear and gpuFinish included, so the goal is read
  // from the counter instead.
  void measure(benchmark::State& state, const std::function<void()>& dialog,
               const std::function<bool()>& stillOpen) {
    for (int i = 0; i < 4; ++i) frame(dialog);  // placed and measured
    double best = 1e30;
    for (auto _ : state) best = std::min(best, frame(dialog));
    // A closed dialog could draw little or nothing and give a falsely low time. The check runs
    // once, after the last frame.
    if (!stillOpen()) state.SkipWithError("the dialog closed while it was measured");
    state.counters["frame_cpu_ms"] = best;
  }
};

void BM_JobSetupFrame(benchmark::State& state) {
  AppDialogFrames frames;
  AppState& app = *frames.app;
  openJobSetup(app, false);
  app.jobSetup.edit.doubleSided = true;
  // back() needs a non-empty list; the fixture has filled it with the default materials.
  app.jobSetup.edit.material = app.materials.back()->name;
  frames.measure(
      state, [&] { jobSetupDialog(app); }, [&] { return app.jobSetup.window->open; });
}
// The fixed count makes the minimum one over 200 frames, not over a number the library picks.
BENCHMARK(BM_JobSetupFrame)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_UnsavedChangesFrame(benchmark::State& state) {
  AppDialogFrames frames;
  AppState& app = *frames.app;
  // Set before the close is requested; if no question is open at the end, the run is reported as
  // an error.
  app.doc->changed = true;
  closeJobAsking(app, "open:/jobs/sign.torlen", true);
  frames.measure(
      state, [&] { unsavedChangesDialog(app); }, [&] { return app.unsavedPrompt.question->open; });
}
BENCHMARK(BM_UnsavedChangesFrame)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_JobQuitFrame(benchmark::State& state) {
  AppDialogFrames frames;
  AppState& app = *frames.app;
  app.unsavedPrompt.closeAction = "quit";
  // Opened directly through its flag, with the pending action set by hand, not through
  // closeJobAsking.
  app.unsavedPrompt.jobQuestion->open = true;
  frames.measure(
      state, [&] { jobQuitDialog(app); }, [&] { return app.unsavedPrompt.jobQuestion->open; });
}
BENCHMARK(BM_JobQuitFrame)->Unit(benchmark::kMillisecond)->Iterations(200);

// The page is the benchmark's argument.
void BM_PreferencesFrame(benchmark::State& state) {
  AppDialogFrames frames;
  AppState& app = *frames.app;
  openPreferences(app, false, state.range(0));
  frames.measure(
      state, [&] { preferencesWindow(app); }, [&] { return app.dialogWindows.preferences->open; });
}
// DenseRange includes both ends, so pages 0 to 8 give nine separate runs.
BENCHMARK(BM_PreferencesFrame)->DenseRange(0, 8)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_MaterialDatabaseFrame(benchmark::State& state) {
  AppDialogFrames frames;
  AppState& app = *frames.app;
  const std::vector<MaterialPtr> builtIn = defaultMaterials();
  app.materials.clear();
  for (int i = 0; i < 500; ++i) {
    // Each entry is a new copy, so renaming it leaves the built-in one alone. The index added to
    // the name keeps names distinct when the modulo comes round to the same built-in again.
    auto material =
        std::make_shared<Material>(*builtIn[static_cast<std::size_t>(i) % builtIn.size()]);
    material->name += " " + std::to_string(i);
    material->priceBy = puPerM2;
    material->price = 20;
    app.materials.push_back(material);
  }
  openMaterialDatabase(app);
  // Selects an entry in the middle of the list, whose indexes run from 0 to 499.
  app.materialDbWindow.selected = 250;
  frames.measure(
      state, [&] { materialDatabaseWindow(app); },
      [&] { return app.materialDbWindow.window->open; });
}
BENCHMARK(BM_MaterialDatabaseFrame)->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace
}  // namespace torlen

int main(int argc, char** argv) {
  // Takes the library's flags, such as a filter, out of argv, so it must come before the run.
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
