// Fit Model to Material's live preview on a 2048 x 2048-cell component at a 0.1 mm cell: one
// slider step (the smoothed copy made once, then the lowered grid per step) in at most 50 ms, so
// that the model follows the pointer; the smoothing pass with the 3 mm detail reported beside it.

#include <benchmark/benchmark.h>

#include <time.h>

#include <cmath>
#include <memory>
#include <string>

#include "commands/components/fit_model.h"
#include "commands/tools/relief3d/model_measures.h"
#include "document/document.h"
#include "document/sheets.h"
#include "relief/grid_ops.h"
#include "relief/new_component.h"
#include "relief/relief.h"
#include "state/app_state.h"

namespace {

using namespace torlen;

// The thread's CPU time: the step runs on the UI thread alone, and the machine may be loaded.
double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

constexpr std::int64_t kCells = 2048;
constexpr double kCell = 0.1;

// A job with one 2048 x 2048-cell component of hills and fine ripples, opened in the tool.
AppStateRef fitJob() {
  AppStateRef app = newAppState(nullptr);
  app->doc = newDocument();
  JobSetup job = app->doc->job;
  job.width = job.height = static_cast<double>(kCells) * kCell;
  job.thickness = 10;
  setJobSetup(*app->doc, job);
  app->relief = newRelief(job.width, job.height, {0, 0}, kCells);
  ComponentRef c = newComponent(*app->relief, "Hills", "shape");
  c->field = newHeightGrid(kCells, kCells, {0, 0}, app->relief->cell, 0);
  for (std::int64_t y = 0; y < kCells; ++y)
    for (std::int64_t x = 0; x < kCells; ++x)
      c->field->data[static_cast<std::size_t>(y * kCells + x)] = static_cast<float>(
          8 +
          4 * std::sin(static_cast<double>(x) * 0.004) * std::cos(static_cast<double>(y) * 0.003) +
          0.3 * std::sin(static_cast<double>(x + y) * 0.9));
  addComponent(*app->relief, c, true);
  beginFitModel(*app);
  return app;
}

void BM_FitPreviewSliderStep(benchmark::State& state) {
  AppStateRef appRef = fitJob();
  AppState& app = *appRef;
  app.fitModel.fitPercent = 90;
  updateFitPreview(app);  // takes the originals and smooths them once
  double best = 1e30;
  int step = 0;
  for (auto _ : state) {
    app.fitModel.fitPercent = 70 + (step++ % 2);
    const double start = threadCpuMs();
    updateFitPreview(app);
    best = std::min(best, threadCpuMs() - start);
  }
  state.counters["step_ms"] = best;
  state.counters["budget_ms"] = 50;
  if (best > 50)
    state.SkipWithError(("over its budget: " + std::to_string(best) + " ms a step").c_str());
}
BENCHMARK(BM_FitPreviewSliderStep)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_FitPreviewSmoothing3mm(benchmark::State& state) {
  AppStateRef appRef = fitJob();
  const HeightGrid& original = *appRef->relief->components.front()->field;
  for (auto _ : state) {
    HeightGrid copy = original;
    blurHeightGrid(copy, 3 / kCell, {});
    benchmark::DoNotOptimize(copy.data.data());
  }
}
BENCHMARK(BM_FitPreviewSmoothing3mm)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
