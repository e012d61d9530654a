// The calculation through the frame on a 600 x 400 x 18 mm job with 200 letters (DejaVu Sans,
// 20 mm) and three stored toolpaths: a Profile (6 mm end mill, 2 mm passes to 6 mm), a Pocket
// (the same mill, offset rings, 5 mm) and a V-Carve (60 degree V-bit). Figures and goals:
// - CalculateToToolpath: from recalculateToolpaths to the toolpaths stored by pollWorkers, the
//   phase called in a tight loop without frame pacing. DirectJobs: runJobOperation and
//   runCalcJob of the same jobs on this thread. Goal: at most 1.03 x DirectJobs + 2 ms.
// - RestPrePass: the rest Pocket after the calculated Profile, on the GPU of an EGL context: the
//   stock the Profile leaves simulated over frames 16 ms apart, as the program's frames are. Its
//   wall time and frames, the first step (it makes the simulation) and the longest and mean of
//   the later steps (the budget of a step: 6 to 40 ms).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "commands/calc/calc.h"
#include "commands/toolpaths/toolpath_commands.h"
#include "commands/workers_phase.h"
#include "document/document.h"
#include "document/sheets.h"
#include "fonts/library/font_library.h"
#include "fonts/text/text_outlines.h"
#include "geometry/path/path_build.h"
#include "state/app_state.h"
#include "tools/tool.h"

#include "offscreen_gl.h"

namespace {

using namespace torlen;

constexpr const char* kBenchFontFolder = "/usr/share/fonts/truetype/dejavu";

struct FrameBenchProject {
  AppStateRef app;
  std::vector<std::int64_t> letterIds;
  ToolpathParams form = startingToolpathParams();
};

// 200 letters in 10 rows of 20; with extra, that many 10 mm squares as well.
FrameBenchProject makeFrameBenchProject(std::int64_t extra) {
  static FontLibrary fonts;
  fonts.folders = {kBenchFontFolder};
  FrameBenchProject p;
  p.app = newAppState(nullptr);
  p.app->doc = newDocument();
  JobSetup job = p.app->doc->job;
  job.width = 600;
  job.height = 400;
  job.thickness = 18;
  setJobSetup(*p.app->doc, job);
  ToolPtr mill = newTool("End mill", tkEndMill, 6);
  mill->passDepth = 2;
  ToolPtr vbit = newTool("V-bit", tkVBit, 12);
  vbit->includedAngle = 60;
  p.app->tools = {mill, vbit};
  const std::string letters = "SphinxofblackquartzjudgemyvowTheQuickBrownFoxJumpsOverTheLazyDog";
  for (std::int64_t i = 0; i < 200; ++i) {
    const Vec2 at{10.0 + 29.0 * static_cast<double>(i % 20),
                  10.0 + 38.0 * static_cast<double>(i / 20)};
    DocObjectPtr text =
        newTextObject(fonts, std::string(1, letters[static_cast<std::size_t>(i) % letters.size()]),
                      20, at, "DejaVu Sans", false, false, taLeft);
    updateTextOutlines(fonts, *text);
    text->id = p.app->doc->nextId++;
    p.app->doc->objects.push_back(text);
    p.letterIds.push_back(text->id);
  }
  for (std::int64_t i = 0; i < extra; ++i) {
    auto square = std::make_shared<DocObject>();
    square->id = p.app->doc->nextId++;
    const double x = 5.0 + 12.0 * static_cast<double>(i % 48);
    const double y = 5.0 + 10.5 * static_cast<double>(i / 48);
    const std::vector<Vec2> corners = {{x, y}, {x + 8, y}, {x + 8, y + 8}, {x, y + 8}};
    square->path = pathFromPoints(corners, true);
    p.app->doc->objects.push_back(square);
  }
  p.form.rest = false;
  p.form.keepTabs = false;
  p.form.profile.cutDepth = 6;
  p.form.pocket.cutDepth = 5;
  p.form.pocket.strategy = clOffset;
  return p;
}

FrameBenchProject& frameBenchProject() {
  static FrameBenchProject p = [] {
    FrameBenchProject made = makeFrameBenchProject(0);
    AppState& app = *made.app;
    app.toolpathForm = made.form;
    for (const FormKind kind : {fmProfile, fmPocket, fmVCarve}) {
      ToolpathParams form = made.form;
      form.name = std::string(formKindLabel(kind));
      form.toolIdx = kind == fmVCarve ? 1 : 0;
      ToolpathPtr t = newToolpath(form.name, form.name, nullptr);
      t->id = app.doc->nextId++;
      t->sourceIds = made.letterIds;
      const std::vector<ToolpathPtr> one = {t};
      writeToolpathParams(app, one, kind, form);
      app.doc->toolpaths.push_back(t);
    }
    return made;
  }();
  return p;
}

void CalculateToToolpath(benchmark::State& state) {
  AppState& app = *frameBenchProject().app;
  double clock = 0;
  for (auto _ : state) {
    if (!recalculateToolpaths(app, false, false, {})) state.SkipWithError("nothing started");
    while (app.calcQueue.calcRunning) pollWorkers(app, clock += 0.001);
    // The Pocket finds nothing a 6 mm mill fits in 20 mm letters, as the direct run does.
    if (app.statusMessage.rfind("Toolpath failed", 0) == 0)
      state.SkipWithError(app.statusMessage.c_str());
  }
}
BENCHMARK(CalculateToToolpath)->Unit(benchmark::kMillisecond)->Iterations(5);

void DirectJobs(benchmark::State& state) {
  AppState& app = *frameBenchProject().app;
  std::vector<CalcJob> jobs;
  for (const ToolpathPtr& t : app.doc->toolpaths) {
    const OpSettings settings = toolpathOpParams(app, *t);
    RestSimSetup rest;
    CalcJob job;
    prepareCalcJob(app, settings.kind, settings.params, settings.sourceIds, t->id, rest, job);
    jobs.push_back(std::move(job));
  }
  for (auto _ : state) {
    for (const CalcJob& job : jobs) {
      std::vector<ToolpathPtr> toolpaths = runJobOperation(job);
      runCalcJob(job, toolpaths);
      benchmark::DoNotOptimize(toolpaths);
    }
  }
}
BENCHMARK(DirectJobs)->Unit(benchmark::kMillisecond)->Iterations(5);

double frameBenchMs(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - from).count();
}

void RestPrePass(benchmark::State& state) {
  bench::startOffscreenGl();
  FrameBenchProject p = makeFrameBenchProject(0);
  AppState& app = *p.app;
  app.toolpathForm = p.form;
  std::int64_t restId = 0;
  for (const bool rest : {false, true}) {
    ToolpathParams form = p.form;
    form.name = rest ? "Rest Pocket" : "Profile";
    form.rest = rest;
    ToolpathPtr t = newToolpath(form.name, form.name, nullptr);
    t->id = app.doc->nextId++;
    t->sourceIds = p.letterIds;
    const std::vector<ToolpathPtr> one = {t};
    writeToolpathParams(app, one, rest ? fmPocket : fmProfile, form);
    t->rested = rest;
    app.doc->toolpaths.push_back(t);
    if (rest) restId = t->id;
  }
  double clock = 0;
  // The Profile first, so the rest Pocket has a stock to wait for.
  recalculateToolpaths(app, false, false, {app.doc->toolpaths[0]->id});
  while (app.calcQueue.calcRunning) pollWorkers(app, clock += 0.001);
  double wallMs = 0, firstMs = 0, longestMs = 0, stepMs = 0;
  std::int64_t frames = 0;
  for (auto _ : state) {
    const auto start0 = std::chrono::steady_clock::now();
    if (!recalculateToolpaths(app, false, false, {restId})) state.SkipWithError("nothing started");
    // The first step ran in recalculateToolpaths: it makes the simulation.
    firstMs = std::max(firstMs, frameBenchMs(start0));
    while (calcPrePassPending(app)) {
      const auto t0 = std::chrono::steady_clock::now();
      pollWorkers(app, clock += 1.0 / 60);
      const double ms = frameBenchMs(t0);
      longestMs = std::max(longestMs, ms);
      stepMs += ms;
      ++frames;
      std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    wallMs += frameBenchMs(start0);
    while (app.calcQueue.calcRunning) pollWorkers(app, clock += 0.001);
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["prepass_wall_ms"] = wallMs / runs;
  state.counters["frames"] = static_cast<double>(frames) / runs;
  state.counters["first_step_ms"] = firstMs;
  state.counters["longest_later_step_ms"] = longestMs;
  state.counters["mean_step_ms"] = frames ? stepMs / static_cast<double>(frames) : 0;
}
BENCHMARK(RestPrePass)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
