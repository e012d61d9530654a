// The typed transforms and align of the selection against the library calls beneath on the same
// design: transformObject on every selected object plus one pushUndo. 2,000 selected closed paths
// of 100 vertices (lines and arcs), alone and inside a design of 20,000 objects, and 20,000
// selected: at most 1.15 times the peer, 16 ms for the 2,000, and about 10 times that for the
// 20,000. The undo step's bytes per vertex are reported beside each.
//
// Align of 2,000 components of 40 x 40 cells against shiftComponent on each plus one model
// snapshot. Weld of 2,000 overlapping shapes and the offset of 2,000 paths against Clipper 6.4 on
// the same flattened polygons (the same region checked first), the arc refit on its own line.
// The undo memory of 200 commands in a row: the step's bytes and the heap per vertex and per
// object, against the heap the design itself takes.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <span>
#include <vector>

#include "clipper_convert.h"
#include "commands/command_fixtures.h"
#include "commands/components/components.h"
#include "commands/edit/edit.h"
#include "commands/edit/vectors/vectors.h"
#include "document/object_edit.h"
#include "document/object_transform.h"
#include "document/selection.h"
#include "document/stock.h"
#include "document/undo.h"
#include "geometry/core/affine.h"
#include "geometry/polygon/path_offset.h"
#include "geometry/polygon/polygon.h"
#include "relief/new_component.h"
#include "relief/relief.h"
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

// ---- Align of components ----

// count components of 40 x 40 cells in rows of 50, the job 0.5 mm cells, all in ids.
AppStateRef componentDesign(int count, std::vector<std::int64_t>& ids) {
  AppStateRef app = test::commandApp(1200, 1200, rsLow);
  syncRelief(*app);
  Relief& relief = *app->relief;
  for (int i = 0; i < count; ++i) {
    ComponentRef c = newComponent(relief, "Flat", "shape");
    c->field = newHeightGrid(40, 40, {relief.ox, relief.oy}, relief.cell, 0);
    std::fill(c->field->data.begin(), c->field->data.end(), 2.0f);
    c->cellX = (i % 50) * 44;
    c->cellY = (i / 50) * 44;
    addComponent(relief, c, true);
    ids.push_back(c->id);
  }
  return app;
}

void clearModelUndo(AppState& app) {
  app.reliefUndo.modelUndo.clear();
  app.reliefUndo.modelRedo.clear();
}

void BM_PeerShiftComponents(benchmark::State& state) {
  std::vector<std::int64_t> ids;
  AppStateRef app = componentDesign(static_cast<int>(state.range(0)), ids);
  std::int64_t step = 3;
  for (auto _ : state) {
    state.PauseTiming();
    clearModelUndo(*app);
    state.ResumeTiming();
    pushModelUndo(*app, "Align component", false, false, false);
    for (const std::int64_t id : ids) shiftComponent(*findComponent(*app->relief, id), step, 0);
    step = -step;
  }
}

void BM_AlignComponents(benchmark::State& state) {
  std::vector<std::int64_t> ids;
  AppStateRef app = componentDesign(static_cast<int>(state.range(0)), ids);
  const Rect target = stockRect(app->doc->job);
  bool left = true;
  // Both modes must move every component, as the peer does.
  const Rect before = componentFootprint(*app, *findComponent(*app->relief, ids[0]));
  alignComponents(*app, ids, 5, target, false, 0);
  const Rect after = componentFootprint(*app, *findComponent(*app->relief, ids[0]));
  if (before.minX == after.minX && before.minY == after.minY) {
    state.SkipWithError("the align moved nothing");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    clearModelUndo(*app);
    state.ResumeTiming();
    alignComponents(*app, ids, left ? 3 : 5, target, false, 0);
    left = !left;
  }
}

BENCHMARK(BM_PeerShiftComponents)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AlignComponents)->Arg(2000)->Unit(benchmark::kMillisecond);

// ---- Weld and offset against Clipper ----

// 2,000 rings of radius 2 on a 3 mm grid of 50 columns: each overlaps its neighbours.
std::vector<Path> overlappingRings(int count, double spacing) {
  std::vector<Path> paths;
  for (int i = 0; i < count; ++i)
    paths.push_back(ring(5 + (i % 50) * spacing, 5 + (i / 50) * spacing));
  return paths;
}

// The closed paths flattened as the Weld command flattens each object.
PolygonSet flattenedRings(const std::vector<Path>& paths) {
  PolygonSet all;
  for (const Path& path : paths) {
    PolygonSet rings = pathsToPolygons(std::span<const Path>(&path, 1), 0.01);
    all.insert(all.end(), rings.begin(), rings.end());
  }
  return all;
}

double roundingAllowance(const PolygonSet& set) {
  double perimeter = 0;
  for (const Polyline& r : set) perimeter += polylineLength(r, true);
  return perimeter / kClipScale;
}

// The fastest of five refits of the rings into paths with arcs, as the commands make them.
double refitMilliseconds(const PolygonSet& rings, double tolerance) {
  double best = 1e30;
  for (int k = 0; k < 5; ++k)
    best = std::min(best, millisecondsOf([&] {
                      for (const Polyline& r : rings)
                        benchmark::DoNotOptimize(pathFromPolyline(r, tolerance, true));
                    }));
  return best;
}

void BM_WeldVsClipper(benchmark::State& state) {
  const PolygonSet set = flattenedRings(overlappingRings(static_cast<int>(state.range(0)), 3));
  PolygonSet result;
  timeInTurns(
      state, [&] { return result = unionPolygons(set, frNonZero, kClipScale); },
      [&] {
        ClipperLib::Clipper c;
        c.AddPaths(toClipper(set), ClipperLib::ptSubject, true);
        ClipperLib::Paths out;
        c.Execute(ClipperLib::ctUnion, out, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
        return fromClipper(out);
      },
      roundingAllowance(set));
  state.counters["refit_ms"] = refitMilliseconds(result, 0.012);
  // The whole command on the same design: flattening, union, refit and the undo step.
  AppStateRef app = test::commandApp(4000, 4000);
  for (const Path& path : overlappingRings(static_cast<int>(state.range(0)), 3))
    addPathObject(*app->doc, path, "Ring")->selected = true;
  state.counters["command_ms"] = millisecondsOf([&] { combineVectors(*app, 0); });
}

// Each ring offset on its own, as offsetVectors offsets each path; arguments: count, distance in
// 1/100 mm.
void BM_OffsetVsClipper(benchmark::State& state) {
  const std::vector<Path> paths = overlappingRings(static_cast<int>(state.range(0)), 6);
  const double distance = static_cast<double>(state.range(1)) / 100;
  std::vector<Polyline> lines;
  for (const Path& path : paths) {
    Polyline line = flattenPath(path, 0.01);
    if (!isCounterClockwise(line)) std::reverse(line.begin(), line.end());
    lines.push_back(std::move(line));
  }
  PolygonSet result;
  timeInTurns(
      state,
      [&] {
        result.clear();
        for (const Polyline& line : lines)
          for (Polyline& r : offsetPolygons({line}, distance, 0.01, jkRound, {}))
            result.push_back(std::move(r));
        return result;
      },
      [&] {
        PolygonSet out;
        for (const Polyline& line : lines) {
          ClipperLib::ClipperOffset co(4, 0.6 * 0.01 * kClipScale);
          co.AddPaths(toClipper({line}), ClipperLib::jtRound, ClipperLib::etClosedPolygon);
          ClipperLib::Paths solution;
          co.Execute(solution, distance * kClipScale);
          for (Polyline& r : fromClipper(solution)) out.push_back(std::move(r));
        }
        return out;
      },
      // Both approximate the round corners within the tolerance along the outlines.
      [&] {
        double perimeter = 0;
        for (const Polyline& r : lines) perimeter += polylineLength(r, true);
        return perimeter * 0.01;
      }());
  state.counters["refit_ms"] = refitMilliseconds(result, 0.005);
  AppStateRef app = test::commandApp(4000, 4000);
  for (const Path& path : paths) addPathObject(*app->doc, path, "Ring")->selected = true;
  state.counters["command_ms"] = millisecondsOf([&] { offsetVectors(*app, distance, true, 0); });
}

BENCHMARK(BM_WeldVsClipper)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OffsetVsClipper)->Args({2000, 50})->Args({2000, -50})->Unit(benchmark::kMillisecond);

// ---- Undo memory ----

double heapBytes() { return static_cast<double>(mallinfo2().uordblks); }

// 200 moves in a row of the first range(1) objects of a design of range(0) rings: the first
// step's bytes and heap per vertex and per object against the design's own heap, and where the
// steps and the heap stand after 200.
void BM_UndoMemory(benchmark::State& state) {
  const double objects = static_cast<double>(state.range(0));
  const double vertices = objects * 100;
  for (auto _ : state) {
    const double empty = heapBytes();
    AppStateRef app;
    setDesign(state, app);
    const double designHeap = heapBytes() - empty;
    const double start = heapBytes();
    moveSelection(*app, {0.5, 0.25, true, 0});
    const double firstHeap = heapBytes() - start;
    const double firstStep = static_cast<double>(app->doc->undoSteps.back().bytes);
    for (int i = 1; i < 200; ++i) moveSelection(*app, {i % 2 ? -0.5 : 0.5, 0.25, true, 0});
    double stepBytes = 0;
    for (const UndoStep& step : app->doc->undoSteps) stepBytes += static_cast<double>(step.bytes);
    state.counters["design_heap_per_vertex"] = designHeap / vertices;
    state.counters["step_bytes_per_vertex"] = firstStep / vertices;
    state.counters["step_bytes_per_object"] = firstStep / objects;
    state.counters["command_heap_x_design"] = firstHeap / designHeap;
    state.counters["steps_after_200"] = static_cast<double>(app->doc->undoSteps.size());
    state.counters["undo_mib_after_200"] = stepBytes / (1 << 20);
    state.counters["heap_mib_after_200"] = (heapBytes() - start) / (1 << 20);
  }
}

BENCHMARK(BM_UndoMemory)
    ->Args({2000, 2000})
    ->Args({2000, 1})
    ->Args({20000, 20000})
    ->Args({20000, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
