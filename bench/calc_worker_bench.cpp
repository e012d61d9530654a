// The command worker on a 600 x 400 x 18 mm job with 200 letters (DejaVu Sans, 20 mm) and three
// jobs: a Profile (6 mm end mill, 2 mm passes to 6 mm: 3 passes), a Pocket (the same mill, offset
// rings, 5 mm) and a V-Carve (60 degree V-bit). Figures and goals:
// - WorkerList: posting the three jobs to results-ready; DirectList: runJobOperation and
//   runCalcJob of the same jobs on this thread. Goal: at most 1.02 x DirectList + 1 ms.
//   WorkerAgainstDirect runs both in turn in each iteration, so the machine's load falls on
//   both alike: counters "ratio" (worker over direct) and "extra_ms" (worker minus direct).
// - Prepare/<kind>: prepareCalcJob of one job on a 2,000-object project (the letters and 1,800
//   squares). Goal: at most 2 ms for a 2D job.
// - StopLatency/<kind>/<ms>: stopCalcJob of the job that has run for ms to results-ready. Goal:
//   at most 100 ms. "finished first" in the label when the job ended before the stop came.
// - ReliefGridHash: a 2400 x 1600 composed grid. Goal: at least 300 MB/s.
// - SourceHash50/<n>: toolpathSourceHash of 50 toolpaths of the 2,000-object project, each made
//   from n letters. Goal: at most 1 ms in total.

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>
#include <vector>

#include "commands/calc/calc.h"
#include "document/document.h"
#include "document/sheets.h"
#include "fonts/library/font_library.h"
#include "fonts/text/text_outlines.h"
#include "geometry/path/path_build.h"
#include "state/app_state.h"
#include "tools/tool.h"

namespace {

using namespace torlen;
using BenchClock = std::chrono::steady_clock;

constexpr const char* kBenchFontFolder = "/usr/share/fonts/truetype/dejavu";

struct CalcBenchProject {
  AppStateRef app;
  std::vector<std::int64_t> letterIds;
  ToolpathParams form = startingToolpathParams();
};

// 200 letters in 10 rows of 20; with extra, that many 10 mm squares as well.
CalcBenchProject makeCalcBenchProject(std::int64_t extra) {
  static FontLibrary fonts;
  fonts.folders = {kBenchFontFolder};
  CalcBenchProject p;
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

CalcBenchProject& calcBenchProject() {
  static CalcBenchProject p = makeCalcBenchProject(0);
  return p;
}

CalcBenchProject& largeCalcBenchProject() {
  static CalcBenchProject p = makeCalcBenchProject(1800);
  return p;
}

std::int64_t benchToolOf(FormKind kind) { return kind == fmVCarve ? 1 : 0; }

CalcJob benchJob(CalcBenchProject& p, FormKind kind) {
  ToolpathParams params = p.form;
  params.toolIdx = benchToolOf(kind);
  params.name = std::string(formKindLabel(kind));
  RestSimSetup rest;
  CalcJob job;
  prepareCalcJob(*p.app, kind, params, p.letterIds, 0, rest, job);
  return job;
}

const std::vector<CalcJob>& benchJobList() {
  static const std::vector<CalcJob> jobs = {benchJob(calcBenchProject(), fmProfile),
                                            benchJob(calcBenchProject(), fmPocket),
                                            benchJob(calcBenchProject(), fmVCarve)};
  return jobs;
}

// The state that owns the benchmarks' command worker, kept for the whole run.
AppState& workerApp() {
  static AppState app;
  return app;
}

void awaitBenchResults() {
  while (!calcResultsReady(workerApp())) std::this_thread::sleep_for(std::chrono::microseconds(50));
}

void WorkerList(benchmark::State& state) {
  const std::vector<CalcJob>& jobs = benchJobList();
  for (auto _ : state) {
    std::vector<CalcJob> copy = jobs;
    const auto t0 = BenchClock::now();
    postCalcJobs(workerApp(), std::move(copy), {});
    awaitBenchResults();
    const auto t1 = BenchClock::now();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    std::vector<CalcResult> results = takeCalcResults(workerApp());
    for (const CalcResult& r : results)
      if (!r.error.empty()) state.SkipWithError(r.error.c_str());
    benchmark::DoNotOptimize(results);
  }
}
BENCHMARK(WorkerList)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void DirectList(benchmark::State& state) {
  const std::vector<CalcJob>& jobs = benchJobList();
  for (auto _ : state) {
    const auto t0 = BenchClock::now();
    for (const CalcJob& job : jobs) {
      std::vector<ToolpathPtr> made = runJobOperation(job);
      runCalcJob(job, made);
      benchmark::DoNotOptimize(made);
    }
    state.SetIterationTime(std::chrono::duration<double>(BenchClock::now() - t0).count());
  }
}
BENCHMARK(DirectList)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void WorkerAgainstDirect(benchmark::State& state) {
  const std::vector<CalcJob>& jobs = benchJobList();
  double worker = 0, direct = 0;
  bool directFirst = true;
  for (auto _ : state) {
    for (int arm = 0; arm < 2; ++arm) {
      if ((arm == 0) == directFirst) {
        std::vector<std::vector<ToolpathPtr>> made(jobs.size());
        const auto t0 = BenchClock::now();
        for (std::size_t i = 0; i < jobs.size(); ++i) {
          made[i] = runJobOperation(jobs[i]);
          runCalcJob(jobs[i], made[i]);
        }
        direct += std::chrono::duration<double>(BenchClock::now() - t0).count();
        benchmark::DoNotOptimize(made);
      } else {
        std::vector<CalcJob> copy = jobs;
        const auto t0 = BenchClock::now();
        postCalcJobs(workerApp(), std::move(copy), {});
        awaitBenchResults();
        worker += std::chrono::duration<double>(BenchClock::now() - t0).count();
        std::vector<CalcResult> results = takeCalcResults(workerApp());
        for (const CalcResult& r : results)
          if (!r.error.empty()) state.SkipWithError(r.error.c_str());
        benchmark::DoNotOptimize(results);
      }
    }
    directFirst = !directFirst;
  }
  const auto runs = static_cast<double>(state.iterations());
  state.counters["ratio"] = direct > 0 ? worker / direct : 0;
  state.counters["extra_ms"] = (worker - direct) * 1e3 / runs;
}
BENCHMARK(WorkerAgainstDirect)->Unit(benchmark::kMillisecond)->Iterations(20);

void Prepare(benchmark::State& state) {
  const auto kind = static_cast<FormKind>(state.range(0));
  state.SetLabel(std::string(formKindLabel(kind)));
  CalcBenchProject& p = largeCalcBenchProject();
  for (auto _ : state) benchmark::DoNotOptimize(benchJob(p, kind));
}
BENCHMARK(Prepare)->Arg(fmProfile)->Arg(fmPocket)->Arg(fmVCarve)->Unit(benchmark::kMillisecond);

// The built operation kinds on the letters (the 3D ones over the flat material), stopped early,
// midway and late.
void StopLatency(benchmark::State& state) {
  const auto kind = static_cast<FormKind>(state.range(0));
  std::string label(formKindLabel(kind));
  const CalcJob job = benchJob(calcBenchProject(), kind);
  bool finishedFirst = false;
  for (auto _ : state) {
    postCalcJobs(workerApp(), {job}, {});
    while (calcCurrentIndex(workerApp()) != 0 && !calcResultsReady(workerApp()))
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    std::this_thread::sleep_for(std::chrono::milliseconds(state.range(1)));
    const auto t0 = BenchClock::now();
    if (calcResultsReady(workerApp())) finishedFirst = true;
    stopCalcJobOnWorker(workerApp(), 0);
    awaitBenchResults();
    state.SetIterationTime(std::chrono::duration<double>(BenchClock::now() - t0).count());
    const std::vector<CalcResult> results = takeCalcResults(workerApp());
    if (!results.empty() && !results[0].stopped && !finishedFirst) finishedFirst = true;
  }
  if (finishedFirst) label += " (finished first)";
  state.SetLabel(label);
}
BENCHMARK(StopLatency)
    ->ArgsProduct({{fmProfile, fmPocket, fmDrill, fmEngrave, fmVCarve, fmLaserCut, fmRoughing3d,
                    fmFinishing3d},
                   {5, 40, 120}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void ReliefGridHash(benchmark::State& state) {
  Relief relief;
  relief.composed = std::make_shared<HeightGrid>();
  relief.composed->w = 2400;
  relief.composed->h = 1600;
  relief.composed->data.resize(2400 * 1600);
  for (std::size_t i = 0; i < relief.composed->data.size(); ++i)
    relief.composed->data[i] = static_cast<float>(i % 977) * 0.01f;
  relief.dirty = false;
  for (auto _ : state) {
    ++relief.generation;  // past the cache
    benchmark::DoNotOptimize(reliefGridHash(relief));
  }
  state.SetBytesProcessed(state.iterations() * 2400 * 1600 * 4);
}
BENCHMARK(ReliefGridHash)->Unit(benchmark::kMillisecond);

void SourceHash50(benchmark::State& state) {
  CalcBenchProject& p = largeCalcBenchProject();
  std::vector<ToolpathPtr> toolpaths;
  const std::int64_t sources = state.range(0);
  for (std::int64_t i = 0; i < 50; ++i) {
    auto toolpath = newToolpath("Profile", "Profile", p.app->tools[0]);
    toolpath->id = 1000000 + i;
    for (std::int64_t k = 0; k < sources; ++k)
      toolpath->sourceIds.push_back(p.letterIds[static_cast<std::size_t>((i * sources + k) % 200)]);
    toolpaths.push_back(toolpath);
  }
  for (auto _ : state)
    for (const ToolpathPtr& t : toolpaths)
      benchmark::DoNotOptimize(toolpathSourceHash(*p.app, *t, 0));
}
BENCHMARK(SourceHash50)->Arg(4)->Arg(40)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  stopCommandWorker(workerApp());
  return 0;
}
