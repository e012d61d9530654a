// The typed transforms and align of the selection against the library calls beneath on the same
// design: transformObject on every selected object plus one pushUndo. 2,000 selected closed paths
// of 100 vertices (lines and arcs), alone and inside a design of 20,000 objects, and 20,000
// selected: at most 1.15 times the peer, 16 ms for the 2,000, and about 10 times that for the
// 20,000. The undo step's bytes per vertex are reported beside each.

#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

#include "commands/command_fixtures.h"
#include "commands/edit/edit.h"
#include "commands/edit/vectors/vectors.h"
#include "document/object_edit.h"
#include "document/object_transform.h"
#include "document/selection.h"
#include "document/stock.h"
#include "document/undo.h"
#include "geometry/core/affine.h"
#include "state/app_state.h"

namespace {

using namespace torlen;

// 100 vertices: 50 lines and 50 arcs round a rough circle.
Path ring(double cx, double cy) {
  Path path = newPath(true);
  addVertex(path, {cx + 2, cy});
  for (int i = 1; i < 100; ++i) {
    const double a = 2 * std::numbers::pi * i / 100;
    const Vec2 p{cx + 2 * std::cos(a), cy + 2 * std::sin(a)};
    if (i % 2)
      lineTo(path, p);
    else
      arcTo(path, p, 0.01);
  }
  closePath(path);
  return path;
}

// total objects on a 200-column grid, the first `selected` of them selected.
AppStateRef design(int total, int selected) {
  AppStateRef app = test::commandApp(4000, 4000);
  for (int i = 0; i < total; ++i)
    addPathObject(*app->doc, ring(5 + (i % 200) * 19, 5 + (i / 200) * 19), "Ring")->selected =
        i < selected;
  return app;
}

void setDesign(benchmark::State& state, AppStateRef& app) {
  app = design(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
}

void report(benchmark::State& state, AppState& app) {
  const double vertices = static_cast<double>(state.range(0)) * 100;
  state.counters["undo_bytes_per_vertex"] =
      app.doc->undoSteps.empty() ? 0
                                 : static_cast<double>(app.doc->undoSteps.back().bytes) / vertices;
}

void run(benchmark::State& state, const std::function<void(AppState&)>& command) {
  AppStateRef app;
  setDesign(state, app);
  for (auto _ : state) {
    state.PauseTiming();
    clearUndo(*app->doc);
    state.ResumeTiming();
    command(*app);
  }
  report(state, *app);
}

void BM_PeerTransformAndUndo(benchmark::State& state) {
  run(state, [](AppState& app) {
    pushUndo(*app.doc, "Move");
    const Affine2 m = translateAffine({0.5, 0.25});
    for (const DocObjectPtr& o : app.doc->objects)
      if (o->selected) transformObject(*o, m);
  });
}

void BM_MoveSelection(benchmark::State& state) {
  run(state, [](AppState& app) { moveSelection(app, {0.5, 0.25, true, 0}); });
}
void BM_ScaleSelection(benchmark::State& state) {
  bool up = true;
  run(state, [&](AppState& app) {
    scaleSelection(app, {up ? 101.0 : 100 / 1.01, up ? 101.0 : 100 / 1.01, true, 0});
    up = !up;
  });
}
void BM_RotateSelection(benchmark::State& state) {
  run(state, [](AppState& app) { rotateSelection(app, {1, 0, {}}); });
}
void BM_MirrorSelection(benchmark::State& state) {
  run(state, [](AppState& app) { mirrorSelection(app, 0, 0, false); });
}
void BM_MirrorSelectionCopy(benchmark::State& state) {
  AppStateRef app;
  setDesign(state, app);
  const std::size_t base = app->doc->objects.size();
  std::vector<DocObjectPtr> originals = app->doc->objects;
  for (auto _ : state) {
    state.PauseTiming();
    app->doc->objects = originals;
    for (std::size_t i = 0; i < base; ++i)
      originals[i]->selected = static_cast<std::int64_t>(i) < state.range(1);
    clearUndo(*app->doc);
    state.ResumeTiming();
    mirrorSelection(*app, 0, 0, true);
  }
  report(state, *app);
}
void BM_AlignBlock(benchmark::State& state) {
  bool left = true;
  run(state, [&](AppState& app) {
    alignVectors(app, left ? 3 : 5, stockRect(app.doc->job), false, 0);
    left = !left;
  });
}
void BM_AlignEach(benchmark::State& state) {
  bool left = true;
  run(state, [&](AppState& app) {
    alignVectors(app, left ? 3 : 5, stockRect(app.doc->job), true, 0);
    left = !left;
  });
}
void BM_Nudge(benchmark::State& state) {
  run(state, [](AppState& app) {
    transformSelectedObjects(app, translateAffine({0.1, 0}), "Nudge", true);
  });
}

void designs(benchmark::internal::Benchmark* b) {
  b->Args({2000, 2000})->Args({20000, 2000})->Args({20000, 20000})->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_PeerTransformAndUndo)->Apply(designs);
BENCHMARK(BM_MoveSelection)->Apply(designs);
BENCHMARK(BM_ScaleSelection)->Apply(designs);
BENCHMARK(BM_RotateSelection)->Apply(designs);
BENCHMARK(BM_MirrorSelection)->Apply(designs);
BENCHMARK(BM_MirrorSelectionCopy)->Apply(designs);
BENCHMARK(BM_AlignBlock)->Apply(designs);
BENCHMARK(BM_AlignEach)->Apply(designs);
BENCHMARK(BM_Nudge)->Apply(designs);

}  // namespace

BENCHMARK_MAIN();
