// The live relief's upkeep against absolute budgets (there is no peer):
// - syncRelief of a 2400-cell Very High relief of 40 components when nothing changed: at most
//   5 us (it runs after every command that may touch the material);
// - modelOutline of that relief when cached: at most 1 us plus the copy of the outline;
// - the first trace of its 2400 x 1200 composed grid: at most 100 ms, and how the trace grows
//   with 1200, 2400 and 4800 cells on the long side.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "commands/components/components.h"
#include "document/sheets.h"
#include "relief/compose.h"
#include "relief/height_sampling.h"
#include "relief/new_component.h"
#include "state/app_state.h"

namespace {

using namespace torlen;

// 40 cones scattered over the relief, radius a thirtieth of its long side.
void addCones(Relief& relief) {
  std::mt19937 rng(11);
  const std::int64_t r = std::max<std::int64_t>(4, relief.width / 30);
  const std::int64_t n = 2 * r + 1;
  std::uniform_int_distribution<std::int64_t> x(0, relief.width - n), y(0, relief.height - n);
  for (int k = 0; k < 40; ++k) {
    ComponentRef c = newComponent(relief, "Cone", "shape");
    c->cellX = x(rng);
    c->cellY = y(rng);
    c->field = newHeightGrid(n, n,
                             {relief.ox + static_cast<double>(c->cellX) * relief.cell,
                              relief.oy + static_cast<double>(c->cellY) * relief.cell},
                             relief.cell, 0);
    for (std::int64_t j = 0; j < n; ++j) {
      for (std::int64_t i = 0; i < n; ++i) {
        const double d = std::hypot(static_cast<double>(i - r), static_cast<double>(j - r));
        c->field->data[static_cast<std::size_t>(j * n + i)] =
            static_cast<float>(std::max(0.0, 4 * (1 - d / static_cast<double>(r))));
      }
    }
    addComponent(relief, c, true);
  }
  refreshRelief(relief);
}

AppStateRef veryHighJob() {
  AppStateRef app = newAppState(nullptr);
  app->doc = newDocument();
  JobSetup job = app->doc->job;
  job.width = 240;
  job.height = 120;
  job.resolution = rsVeryHigh;
  setJobSetup(*app->doc, job);
  syncRelief(*app);
  addCones(*app->relief);
  if (app->relief->width != 2400 || modelOutline(*app).empty() ||
      modelOutline(*app) != gridOutline(*app->relief->composed, 0.01, 0.025)) {
    std::fprintf(stderr, "relief_sync_bench: the set-up is not what it should be\n");
    std::exit(1);
  }
  return app;
}

void BM_SyncReliefUnchanged(benchmark::State& state) {
  AppStateRef app = veryHighJob();
  for (auto _ : state) {
    syncRelief(*app);
    benchmark::DoNotOptimize(app->relief.get());
  }
}
BENCHMARK(BM_SyncReliefUnchanged);

void BM_ModelOutlineCached(benchmark::State& state) {
  AppStateRef app = veryHighJob();
  std::size_t points = 0;
  for (auto _ : state) {
    const std::vector<Polyline> outline = modelOutline(*app);
    points = outline.size();
    benchmark::DoNotOptimize(outline.data());
  }
  state.counters["rings"] = static_cast<double>(points);
}
BENCHMARK(BM_ModelOutlineCached);

// The copy alone, which the cached answer includes.
void BM_ModelOutlineCopy(benchmark::State& state) {
  AppStateRef app = veryHighJob();
  const std::vector<Polyline> cached = modelOutline(*app);
  for (auto _ : state) {
    std::vector<Polyline> outline = cached;
    benchmark::DoNotOptimize(outline.data());
  }
}
BENCHMARK(BM_ModelOutlineCopy);

// The trace a first modelOutline makes, at 1200, 2400 and 4800 cells on the long side.
void BM_ModelOutlineFirstTrace(benchmark::State& state) {
  ReliefRef relief = newRelief(240, 120, {0, 0}, state.range(0));
  addCones(*relief);
  const double tolerance = std::max(relief->cell / 4, 0.02);
  for (auto _ : state) {
    PolygonSet outline = gridOutline(*relief->composed, 0.01, tolerance);
    benchmark::DoNotOptimize(outline.data());
  }
  state.counters["cells"] = static_cast<double>(relief->width * relief->height);
}
BENCHMARK(BM_ModelOutlineFirstTrace)
    ->Arg(1200)
    ->Arg(2400)
    ->Arg(4800)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
