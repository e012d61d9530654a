// Goals, absolute (the per-frame steps have no peer): on a design of 2,000 objects with 1,000
// selected and a relief of 500 components with 200 selected, syncComponentLayers,
// syncSelectionToSheet and an idle textEditFrame together take at most 0.2 ms a frame, growing
// linearly (run at 1x, 2x and 4x that design). Undo and Redo of a command that changed both the
// document and the model (a joined pair) take at most 1.2 times the document's own undo or redo
// plus restoring the same model step into the relief (BM_UndoPeer), the least either can do.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "commands/components/components.h"
#include "commands/edit/edit.h"
#include "document/object_edit.h"
#include "document/sheets.h"
#include "document/undo.h"
#include "geometry/path/path_build.h"
#include "relief/compose.h"
#include "relief/edit/edit.h"
#include "relief/new_component.h"
#include "relief/relief_json.h"
#include "state/app_state.h"

namespace torlen {
namespace {

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "edit_frame_bench: %s\n", what);
    std::exit(1);
  }
}

// scale x (2,000 objects, half selected; 500 components of 8 x 8 cells, 200 selected) on a
// 600 x 300 mm job at the lowest resolution, with two sheets and two layers.
AppStateRef editDesign(int scale) {
  AppStateRef app = newAppState(nullptr);
  app->doc = newDocument();
  Document& doc = *app->doc;
  JobSetup job = doc.job;
  job.width = 600;
  job.height = 300;
  job.resolution = rsLow;
  setJobSetup(doc, job);
  addSheet(doc, "Sheet 2");
  addLayer(doc, "Second");
  for (int i = 0; i < 2000 * scale; ++i) {
    auto object = std::make_shared<DocObject>();
    const double x = (i % 100) * 6.0, y = (i / 100 % 50) * 6.0;
    object->path = pathFromPoints(std::vector<Vec2>{{x, y}, {x + 4, y}, {x + 4, y + 4}}, true);
    addObject(doc, object);
    object->selected = i % 2 == 0;
    if (i % 7 == 0) object->sheet = 1;
  }
  syncRelief(*app);
  Relief& relief = *app->relief;
  for (int i = 0; i < 500 * scale; ++i) {
    ComponentRef c = newComponent(relief, "Leaf", "shape");
    const std::int64_t cx = (i % 70) * 8, cy = (i / 70 % 35) * 8;
    c->field = newHeightGrid(8, 8, {relief.ox + cx * relief.cell, relief.oy + cy * relief.cell},
                             relief.cell, 1);
    c->cellX = cx;
    c->cellY = cy;
    c->layerId = i % 3 == 0 ? doc.layers[1]->id : doc.layers[0]->id;
    c->sheet = i % 5 == 0 ? 2 : 1;
    addComponent(relief, c, true);
    if (i % 5 != 0 && app->componentSelection.ids.size() < static_cast<std::size_t>(200 * scale))
      app->componentSelection.ids.push_back(c->id);
  }
  refreshRelief(relief);
  app->componentSelection.primary = app->componentSelection.ids.back();
  return app;
}

void BM_FrameUpkeep(benchmark::State& state) {
  const AppStateRef app = editDesign(static_cast<int>(state.range(0)));
  syncComponentLayers(*app);
  syncSelectionToSheet(*app);
  const std::size_t selected = app->componentSelection.ids.size();
  check(selected > 0, "the upkeep dropped every selected component");
  for (auto _ : state) {
    benchmark::DoNotOptimize(syncComponentLayers(*app));
    syncSelectionToSheet(*app);
    textEditFrame(*app);
  }
  check(app->componentSelection.ids.size() == selected, "an idle frame changed the selection");
  state.counters["components"] = static_cast<double>(app->relief->components.size());
}
BENCHMARK(BM_FrameUpkeep)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMicrosecond);

// The command: every selected component moved by a cell under a document step and a joined
// model step.
void runJoinedCommand(AppState& app) {
  pushUndo(*app.doc, "Move");
  pushModelUndo(app, "Move", false, true, false);
  for (const std::int64_t id : app.componentSelection.ids)
    shiftComponent(*findComponent(*app.relief, id), 1, 0);
  app.doc->objects.front()->name = "moved";
}

std::string editDesignText(AppState& app) {
  refreshRelief(*app.relief);
  nlohmann::ordered_json node = reliefToJson(*app.relief);
  node["first"] = app.doc->objects.front()->name;
  return node.dump();
}

void BM_UndoRedoCommand(benchmark::State& state) {
  const AppStateRef app = editDesign(1);
  runJoinedCommand(*app);
  for (auto _ : state) {
    undoCommand(*app);
    redoCommand(*app);
  }
  state.SetItemsProcessed(2 * state.iterations());
}
BENCHMARK(BM_UndoRedoCommand)->Unit(benchmark::kMillisecond);

// The same lists taken back and forth by the document and the relief themselves.
void BM_UndoPeer(benchmark::State& state) {
  const AppStateRef app = editDesign(1);
  const std::string before = editDesignText(*app);
  runJoinedCommand(*app);
  const std::string after = editDesignText(*app);
  ModelUndoStep step = app->reliefUndo.modelUndo.back();
  const auto swap = [&] {
    ModelUndoStep reverse = snapshotRelief(*app->relief, step.label, step.stamp);
    restoreReliefSnapshot(*app->relief, step);
    step = std::move(reverse);
  };
  // Both ways give the same projects before anything is timed.
  undo(*app->doc);
  swap();
  check(editDesignText(*app) == before, "the peer's undo differs");
  redo(*app->doc);
  swap();
  check(editDesignText(*app) == after, "the peer's redo differs");
  const AppStateRef ours = editDesign(1);
  runJoinedCommand(*ours);
  undoCommand(*ours);
  check(editDesignText(*ours) == before, "undoCommand differs from the peer");
  redoCommand(*ours);
  check(editDesignText(*ours) == after, "redoCommand differs from the peer");
  for (auto _ : state) {
    undo(*app->doc);
    swap();
    redo(*app->doc);
    swap();
  }
  state.SetItemsProcessed(2 * state.iterations());
}
BENCHMARK(BM_UndoPeer)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace torlen

BENCHMARK_MAIN();
