// Storing a calculation's result and reading stored settings back, on a 100 x 100 cm job with
// 2,000 squares. Figures and goals:
// - StoreResult: storeCalcResult of one Pocket toolpath of 1,000,000 moves recalculated in
//   place (params record, stock key, source hash, spoilboard measure; the moves are moved, never
//   copied; the lowest cut recorded with the moves, as the worker does). Goal: at most 3 ms.
// - OpParams50: toolpathOpParams of 50 stored Profile and Pocket toolpaths. Goal: at most 1 ms.

#include <benchmark/benchmark.h>

#include <vector>

#include "commands/calc/calc.h"
#include "commands/toolpaths/toolpath_commands.h"
#include "document/document.h"
#include "document/sheets.h"
#include "geometry/path/path_build.h"
#include "state/app_state.h"
#include "toolpaths/toolpath_bounds.h"
#include "tools/tool.h"

namespace {

using namespace torlen;

struct StoreBenchProject {
  AppStateRef app;
  std::vector<std::int64_t> squareIds;
};

StoreBenchProject makeStoreBenchProject() {
  StoreBenchProject p;
  p.app = newAppState(nullptr);
  p.app->doc = newDocument();
  JobSetup job = p.app->doc->job;
  job.width = 1000;
  job.height = 1000;
  job.thickness = 18;
  setJobSetup(*p.app->doc, job);
  ToolPtr mill = newTool("End mill", tkEndMill, 6);
  mill->id = 1;
  p.app->tools = {mill};
  p.app->toolpathForm = startingToolpathParams();
  p.app->toolpathForm.rest = false;
  for (std::int64_t i = 0; i < 2000; ++i) {
    auto square = std::make_shared<DocObject>();
    square->id = p.app->doc->nextId++;
    const double x = 5.0 + 20.0 * static_cast<double>(i % 48);
    const double y = 5.0 + 20.0 * static_cast<double>(i / 48);
    const std::vector<Vec2> corners = {{x, y}, {x + 12, y}, {x + 12, y + 12}, {x, y + 12}};
    square->path = pathFromPoints(corners, true);
    p.app->doc->objects.push_back(square);
    p.squareIds.push_back(square->id);
  }
  // 50 stored toolpaths, as a calculation leaves them.
  for (std::int64_t i = 0; i < 50; ++i) {
    const FormKind kind = i % 2 == 0 ? fmProfile : fmPocket;
    ToolpathParams form = p.app->toolpathForm;
    form.name = std::string(formKindLabel(kind)) + " " + std::to_string(i + 1);
    ToolpathPtr t = newToolpath(form.name, std::string(formKindLabel(kind)), mill);
    t->id = p.app->doc->nextId++;
    t->sourceIds = {p.squareIds[static_cast<std::size_t>(i)]};
    t->moves = {Move{mkRapid, 0, 0, 5}, Move{mkFeed, 1, 1, -1}};
    const std::vector<ToolpathPtr> one = {t};
    writeToolpathParams(*p.app, one, kind, form);
    p.app->doc->toolpaths.push_back(t);
  }
  return p;
}

StoreBenchProject& storeBenchProject() {
  static StoreBenchProject p = makeStoreBenchProject();
  return p;
}

ToolpathPtr millionMoves(const Tool& tool) {
  ToolpathPtr t = newToolpath("Pocket 2", "Pocket", cloneTool(tool));
  t->moves.reserve(1000000);
  t->moves.push_back(Move{mkRapid, 0, 0, 5});
  for (std::int64_t i = 1; i < 1000000; ++i)
    t->moves.push_back(Move{mkFeed, (i % 2) * 900.0, static_cast<double>(i) * 0.0009, -2});
  touchToolpathMoves(*t);
  recordLowestCut(*t);  // as the calculation's worker does
  return t;
}

void StoreResult(benchmark::State& state) {
  StoreBenchProject& p = storeBenchProject();
  AppState& app = *p.app;
  CalcOp op;
  op.kind = fmPocket;
  op.params = app.toolpathForm;
  op.params.name = "Pocket 2";
  op.toolpathId = app.doc->toolpaths[1]->id;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<ToolpathPtr> result = {millionMoves(*app.tools[0])};
    result[0]->sourceIds = {p.squareIds[1]};
    const Move* storage = result[0]->moves.data();
    app.command.spoilboardCheckIds.clear();
    // The replaced toolpath is released outside the timing.
    ToolpathPtr replaced = app.doc->toolpaths[1];
    state.ResumeTiming();
    if (!storeCalcResult(app, op, result)) state.SkipWithError("nothing stored");
    state.PauseTiming();
    if (app.doc->toolpaths[1]->moves.data() != storage)
      state.SkipWithError("the moves were copied");
    replaced.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(StoreResult)->Unit(benchmark::kMillisecond)->Iterations(10);

void OpParams50(benchmark::State& state) {
  StoreBenchProject& p = storeBenchProject();
  AppState& app = *p.app;
  for (auto _ : state) {
    std::int64_t valid = 0;
    for (const ToolpathPtr& t : app.doc->toolpaths) valid += toolpathOpParams(app, *t).valid;
    if (valid != 50) state.SkipWithError("a stored toolpath did not read back");
    benchmark::DoNotOptimize(valid);
  }
}
BENCHMARK(OpParams50)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
