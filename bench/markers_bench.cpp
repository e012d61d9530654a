// Goals: componentContentRect of a 4,096 x 4,096 component, on a cache miss, within 1.5 times
// numpy's nonzero bounding box of the same grid (measured beside it, BM_NumpyNonzeroPeer prints
// its figure); a cache hit scans nothing. leadPreview for 1,000 lead positions on 1,000-point
// outlines: the time of one frame, under 2 ms.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "commands/components/components.h"
#include "commands/tools/markers/markers.h"
#include "document/object_edit.h"
#include "document/sheets.h"
#include "geometry/path/path_build.h"
#include "relief/new_component.h"
#include "state/app_state.h"
#include "tools/tool.h"
#include "ui/core/context.h"

namespace torlen {
namespace {

constexpr std::int64_t kSide = 4096;

// A 4,096 x 4,096 component on a relief of a 4,096 mm job, with a few heights inside it.
struct BigComponent {
  AppStateRef app = newAppState(nullptr);
  ComponentRef c;
  BigComponent() {
    app->doc = newDocument();
    JobSetup job = app->doc->job;
    job.width = 4096;
    job.height = 4096;
    job.resolution = rsLow;
    setJobSetup(*app->doc, job);
    syncRelief(*app);
    Relief& relief = *app->relief;
    c = newComponent(relief, "Big", "shape");
    c->field = newHeightGrid(kSide, kSide, {relief.ox, relief.oy}, relief.cell, 0);
    c->field->data[static_cast<std::size_t>(1000 * kSide + 1200)] = 1;
    c->field->data[static_cast<std::size_t>(3000 * kSide + 2900)] = 2;
    addComponent(relief, c, true);
  }
};

void BM_ComponentContentRectMiss(benchmark::State& state) {
  BigComponent big;
  for (auto _ : state) {
    ++big.app->relief->generation;
    benchmark::DoNotOptimize(componentContentRect(*big.app, *big.c));
  }
}
BENCHMARK(BM_ComponentContentRectMiss)->Unit(benchmark::kMillisecond);

void BM_ComponentContentRectHit(benchmark::State& state) {
  BigComponent big;
  componentContentRect(*big.app, *big.c);
  for (auto _ : state) benchmark::DoNotOptimize(componentContentRect(*big.app, *big.c));
}
BENCHMARK(BM_ComponentContentRectHit)->Unit(benchmark::kMicrosecond);

// numpy's nonzero box of a float32 grid of the same size and content, timed in Python; the
// figure is reported as the iteration time.
void BM_NumpyNonzeroPeer(benchmark::State& state) {
  const std::string script =
      "import numpy as np, time\n"
      "g = np.zeros((4096, 4096), dtype=np.float32); g[1000, 1200] = 1; g[3000, 2900] = 2\n"
      "best = 1e9\n"
      "for _ in range(5):\n"
      "    t = time.perf_counter(); ys, xs = np.nonzero(g)\n"
      "    box = (xs.min(), ys.min(), xs.max(), ys.max()); best = min(best, time.perf_counter() - "
      "t)\n"
      "print(best)\n";
  const std::string command = "/usr/bin/python3 -c '" + script + "'";
  for (auto _ : state) {
    FILE* pipe = popen(command.c_str(), "r");
    double seconds = 0;
    if (!pipe || std::fscanf(pipe, "%lf", &seconds) != 1) {
      state.SkipWithError("numpy did not run");
      if (pipe) pclose(pipe);
      return;
    }
    pclose(pipe);
    state.SetIterationTime(seconds);
  }
}
BENCHMARK(BM_NumpyNonzeroPeer)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// 1,000 selected circles of 1,000 points on a grid, each with one lead position, arc leads,
// outside: one frame's previews (the frame's outlines worked out anew when newFrames).
void leadPreviewFrames(benchmark::State& state, bool newFrames) {
  AppStateRef app = newAppState(nullptr);
  app->doc = newDocument();
  JobSetup job = app->doc->job;
  job.width = 3200;
  job.height = 3200;
  setJobSetup(*app->doc, job);
  std::vector<LeadPosition> leads;
  for (int i = 0; i < 1000; ++i) {
    const Vec2 c{50.0 + 100 * (i % 32), 50.0 + 100 * (i / 32)};
    std::vector<Vec2> points;
    for (int k = 0; k < 1000; ++k) {
      const double a = 2 * 3.141592653589793 * k / 1000;
      points.push_back({c.x + 40 * std::cos(a), c.y + 40 * std::sin(a)});
    }
    const DocObjectPtr o = addPathObject(*app->doc, pathFromPoints(points, true), "Circle");
    o->selected = true;
    leads.push_back({o->id, 0.1 * (i % 10), 0.1 * (i % 10) + 0.3});
  }
  app->dock.activeFeature = fkProfile;
  app->toolpathForm.profile.lead.kind = lkArc;
  app->toolpathForm.profile.lead.positions = leads;
  app->ui = std::make_shared<UiContext>();
  app->tools = {newTool("End Mill 6mm", tkEndMill, 6.0)};  // the library the program loads
  for (auto _ : state) {
    if (newFrames) ++app->ui->frameCount;  // a new frame works the outlines out anew
    for (const LeadPosition& lead : leads) benchmark::DoNotOptimize(leadPreview(*app, lead));
  }
}
void BM_LeadPreviewFrame(benchmark::State& state) { leadPreviewFrames(state, true); }
BENCHMARK(BM_LeadPreviewFrame)->Unit(benchmark::kMillisecond);
// The previews alone, with the frame's outlines already worked out.
void BM_LeadPreviewKeptOutlines(benchmark::State& state) { leadPreviewFrames(state, false); }
BENCHMARK(BM_LeadPreviewKeptOutlines)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace torlen

BENCHMARK_MAIN();
