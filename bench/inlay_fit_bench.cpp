// The inlay fit check and settings search on a 100 mm star with a 60 degree V-bit. Goals: one
// check at the automatic cell within 1.5 s on one core, a check at the search's coarse cell at
// most a third of that, and a whole search within 15 s.

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "geometry/path/path_build.h"
#include "toolpaths/inlay/inlay.h"
#include "tools/tool.h"

namespace {

using namespace torlen;

std::vector<Path> star100() {
  Polyline ring;
  for (int i = 0; i < 10; ++i) {
    const double a = std::numbers::pi / 2 + std::numbers::pi * i / 5;
    const double r = i % 2 == 0 ? 50 : 21;
    ring.push_back({50 + r * std::cos(a), 50 + r * std::sin(a)});
  }
  return {pathFromPoints(ring, true)};
}

ToolPtr vbit60() {
  ToolPtr t = newTool("V-bit 60", tkVBit, 12);
  t->includedAngle = 60;
  return t;
}

CutSetup setup() {
  CutSetup s;
  s.tolerance = 0.01;
  return s;
}

InlayParams startParams(const std::vector<Path>& design, const Tool& tool) {
  Polyline ring;
  for (const Vertex& v : design[0].verts) ring.push_back(v.p);
  return suggestInlayParams(PolygonSet{ring}, tool, defaultInlayParams());
}

void BM_FitCheck(benchmark::State& state) {
  const std::vector<Path> design = star100();
  const ToolPtr tool = vbit60();
  const InlayParams p = startParams(design, *tool);
  const double cell = state.range(0) == 0 ? 0 : 100.0 / 400;  // automatic or the coarse cell
  for (auto _ : state) {
    InlayFitResult r;
    checkInlayFit(design, tool, nullptr, p, setup(), cell, r);
    benchmark::DoNotOptimize(r.seat);
    state.counters["nodes"] = static_cast<double>(r.pocketHeights.nx * r.pocketHeights.ny);
    state.counters["fits"] = r.fits ? 1 : 0;
  }
}
BENCHMARK(BM_FitCheck)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_Search(benchmark::State& state) {
  const std::vector<Path> design = star100();
  const std::vector<ToolPtr> tools = {vbit60()};
  for (auto _ : state) {
    InlaySearchResult r;
    searchInlaySettings(design, tools, nullptr, defaultInlayParams(), setup(), 24, r);
    state.counters["tries"] = static_cast<double>(r.tries);
    state.counters["found"] = r.found ? 1 : 0;
  }
}
BENCHMARK(BM_Search)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
