// Copy then Paste of the program's clipboard against the library calls beneath on the same
// content:
// - 2,000 selected closed paths of 100 vertices: copySelection + pasteProgramClipboard against
//   cloneObject of each into a clipboard, then cloneObject and addObject of each of those with
//   one pushUndo; at most 1.3 times, and 30 ms;
// - 200 components with twins on the other side and two tabs each: against
//   duplicateComponent of each and its twin with one model snapshot; at most 1.3 times;
// - updateClipboardImportable while the program owns the system clipboard: under 0.05 ms.

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "commands/command_fixtures.h"
#include "commands/components/components.h"
#include "commands/edit/edit.h"
#include "document/object_edit.h"
#include "document/selection.h"
#include "document/undo.h"
#include "platform/platform.h"
#include "relief/relief.h"

namespace {

using namespace torlen;

Path ring(double cx, double cy) {
  std::vector<Vec2> points;
  for (int i = 0; i < 100; ++i) {
    const double a = 2 * std::numbers::pi * i / 100;
    points.push_back({cx + 2 * std::cos(a), cy + 2 * std::sin(a)});
  }
  return test::commandPolygon(points);
}

AppStateRef pathsApp() {
  AppStateRef app = test::commandApp(1000, 1000);
  for (int i = 0; i < 2000; ++i)
    addPathObject(*app->doc, ring(5 + (i % 50) * 19, 5 + (i / 50) * 19), "Ring");
  return app;
}

void BM_CopyPastePaths(benchmark::State& state) {
  AppStateRef appRef = pathsApp();
  AppState& app = *appRef;
  const std::size_t base = app.doc->objects.size();
  for (auto _ : state) {
    state.PauseTiming();
    app.doc->objects.resize(base);
    clearUndo(*app.doc);
    for (const DocObjectPtr& o : app.doc->objects) o->selected = true;
    state.ResumeTiming();
    copySelection(app);
    pasteProgramClipboard(app, {0, 0}, false);
  }
}
BENCHMARK(BM_CopyPastePaths)->Unit(benchmark::kMillisecond);

void BM_ClonePathsPeer(benchmark::State& state) {
  AppStateRef appRef = pathsApp();
  AppState& app = *appRef;
  const std::size_t base = app.doc->objects.size();
  for (auto _ : state) {
    state.PauseTiming();
    app.doc->objects.resize(base);
    clearUndo(*app.doc);
    const std::vector<DocObjectPtr> sources = app.doc->objects;
    state.ResumeTiming();
    // The clipboard's copies, then the document's copies of those.
    std::vector<DocObjectPtr> clipboard;
    for (const DocObjectPtr& o : sources) clipboard.push_back(cloneObject(*o));
    pushUndo(*app.doc, "Paste");
    for (const DocObjectPtr& o : clipboard) {
      DocObjectPtr copy = cloneObject(*o);
      clearIds(*copy);
      addObject(*app.doc, copy);
    }
  }
}
BENCHMARK(BM_ClonePathsPeer)->Unit(benchmark::kMillisecond);

struct ComponentsJob {
  AppStateRef app;
  std::vector<std::int64_t> ids;
};

ComponentsJob componentsApp() {
  ComponentsJob job;
  job.app = test::commandApp(400, 400, rsLow);
  AppState& app = *job.app;
  JobSetup setup = app.doc->job;
  setup.doubleSided = true;
  test::setCommandJob(app, setup);
  syncRelief(app);
  Relief& bottom = *reliefOfSide(app, 1);
  for (int i = 0; i < 200; ++i) {
    const std::int64_t cx = 10 + (i % 20) * 190, cy = 10 + (i / 20) * 390;
    ComponentRef c = test::commandLeaf(*app.relief, cx, cy, 40, 40);
    c->part = app.doc->nextPart++;
    ComponentRef twin = test::commandLeaf(bottom, cx, cy, 40, 40);
    twin->part = c->part;
    for (int t = 0; t < 2; ++t) {
      ModelTab tab;
      tab.part = c->part;
      tab.x = static_cast<double>(cx) * app.relief->cell + t;
      tab.y = static_cast<double>(cy) * app.relief->cell;
      tab.dx = 1;
      app.doc->modelTabs.push_back(tab);
    }
    job.ids.push_back(c->id);
  }
  return job;
}

void BM_CopyPasteComponents(benchmark::State& state) {
  ComponentsJob job = componentsApp();
  AppState& app = *job.app;
  const std::vector<ComponentRef> top = app.relief->components;
  const std::vector<ComponentRef> bottom = reliefOfSide(app, 1)->components;
  const std::vector<ModelTab> tabs = app.doc->modelTabs;
  for (auto _ : state) {
    state.PauseTiming();
    app.relief->components = top;
    reliefOfSide(app, 1)->components = bottom;
    app.doc->modelTabs = tabs;
    clearUndo(*app.doc);
    app.reliefUndo.modelUndo.clear();
    app.componentSelection.ids = job.ids;
    state.ResumeTiming();
    copySelection(app);
    pasteProgramClipboard(app, {0, 0}, false);
  }
}
BENCHMARK(BM_CopyPasteComponents)->Unit(benchmark::kMillisecond);

void BM_DuplicateComponentsPeer(benchmark::State& state) {
  ComponentsJob job = componentsApp();
  AppState& app = *job.app;
  Relief& other = *reliefOfSide(app, 1);
  const std::vector<ComponentRef> top = app.relief->components;
  const std::vector<ComponentRef> bottom = other.components;
  for (auto _ : state) {
    state.PauseTiming();
    app.relief->components = top;
    other.components = bottom;
    app.reliefUndo.modelUndo.clear();
    state.ResumeTiming();
    pushModelUndo(app, "Paste", false, false, true);
    for (std::size_t i = 0; i < top.size(); ++i) {
      app.relief->components.push_back(duplicateComponent(*app.relief, *top[i]));
      other.components.push_back(duplicateComponent(other, *bottom[i]));
    }
  }
}
BENCHMARK(BM_DuplicateComponentsPeer)->Unit(benchmark::kMillisecond);

// The check at a focus change while the program owns the clipboard: no round trip. On the X
// server of DISPLAY (`make bench` starts a private Xvfb).
void BM_ImportableWhileOwning(benchmark::State& state) {
  OsWindowRef window = openOsWindow("Paste bench", 200, 120, false);
  AppStateRef appRef = test::commandApp(100, 100);
  AppState& app = *appRef;
  app.window = window;
  clearClipboard(*window);
  for (auto _ : state) {
    updateClipboardImportable(app);
    benchmark::DoNotOptimize(app.command.clipboardImportable);
  }
  app.window = nullptr;
  closeOsWindow(*window);
}
BENCHMARK(BM_ImportableWhileOwning)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
