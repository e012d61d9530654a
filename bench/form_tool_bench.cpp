// The turned cutter mesh of form tools. Budgets: the default cutter at most 0.2 ms; a section
// of 2,000 points at most 20 ms, linear in the ring entries.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "offscreen_gl.h"
#include "simulation/toolmodel/toolmodel.h"
#include "tools/tool.h"

namespace torlen {
namespace {

Tool benchFormTool(int points) {
  Tool tool;
  tool.kind = tkFormTool;
  tool.numFlutes = 2;
  tool.diameter = 6;
  tool.fluteLength = 20;
  for (int i = 0; i < points; ++i)
    tool.profile.push_back({3 + 2 * std::sin(i * 0.05), i * 20.0 / std::max(points - 1, 1)});
  if (points > 0) tool.profile.front() = {0, 0};
  return tool;
}

void BM_CutterMeshDefault(benchmark::State& state) {
  bench::startOffscreenGl();
  const Tool tool = benchFormTool(0);
  MeshBatch mesh = buildCutterMesh(tool);
  for (auto _ : state) benchmark::DoNotOptimize(buildCutterMesh(tool, mesh).get());
}
BENCHMARK(BM_CutterMeshDefault)->Unit(benchmark::kMicrosecond);

void BM_CutterMeshSection(benchmark::State& state) {
  bench::startOffscreenGl();
  const Tool tool = benchFormTool(static_cast<int>(state.range(0)));
  MeshBatch mesh = buildCutterMesh(tool);
  for (auto _ : state) benchmark::DoNotOptimize(buildCutterMesh(tool, mesh).get());
  state.SetComplexityN(static_cast<std::int64_t>(cutterRings(tool).size()));
}
BENCHMARK(BM_CutterMeshSection)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace
}  // namespace torlen

BENCHMARK_MAIN();
