// The live steps of a component handle drag against an absolute budget: a scale and a turn of
// one 2048 x 2048-cell component on a 2048 x 2048-cell relief at sampling steps 1, 2, 4 and 8,
// and the release's pass (every cell). With the adaptive step the steady live step stays at
// most 20 ms.

#include <benchmark/benchmark.h>

#include "commands/command_fixtures.h"
#include "commands/components/components.h"
#include "commands/tools/components/handle_drags.h"
#include "commands/tools/pick/pick.h"
#include "relief/compose.h"
#include "relief/relief.h"
#include "state/app_state.h"

namespace {

using namespace torlen;

constexpr std::int64_t kCells = 2048;

AppStateRef dragApp(std::int64_t handle) {
  AppStateRef app = test::commandApp(100, 100);
  app->relief = newRelief(102.4, 102.4, {0, 0}, kCells);
  Relief& relief = *app->relief;
  const ComponentRef c = test::commandLeaf(relief, 0, 0, kCells, kCells);
  refreshRelief(relief);
  selectComponent(*app, c->id, false);
  beginComponentDrag(*app, handle, {0, 0}, false, false);
  return app;
}

// Arg 0: the sampling step (0 the release's pass); arg 1: 0 scale, 1 turn.
void BM_ComponentDragStep(benchmark::State& state) {
  const std::int64_t step = state.range(0);
  const bool turn = state.range(1) == 1;
  AppStateRef app = dragApp(turn ? 10 : 7);
  ComponentDrag& d = app->componentDrag;
  int n = 0;
  for (auto _ : state) {
    ++n;
    if (turn)
      d.angle = n % 2 ? 10 : 12;
    else
      d.scaleX = d.scaleY = n % 2 ? 0.9 : 0.95;
    // Between the thresholds the step stays where it was put.
    d.previewStep = step == 0 ? 1 : step;
    d.lastPreviewMs = 10;
    applyComponentDrag(*app, step == 0);
    benchmark::DoNotOptimize(app->relief->composed->data.data());
  }
}
BENCHMARK(BM_ComponentDragStep)
    ->ArgsProduct({{1, 2, 4, 8, 0}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
