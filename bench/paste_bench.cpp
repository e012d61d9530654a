// Copy then Paste of the program's clipboard against the library calls beneath on the same
// content:
// - 2,000 selected closed paths of 100 vertices: copySelection + pasteProgramClipboard against
//   cloneObject of each into a clipboard, then cloneObject and addObject of each of those with
//   one pushUndo; at most 1.3 times, and 30 ms;
// - 200 components with twins on the other side and two tabs each: against cloneComponent of
//   each, its twin and its tabs into a clipboard, then duplicateComponent of each of those with
//   one model snapshot; at most 1.3 times. Both sides copy every grid twice (into the clipboard,
//   then into the relief). What bounds the paste: it links each placed copy to its source, and
//   the link's change hash (gridMaskHash, one serial multiply per cell and mask byte, 3,200 per
//   40 x 40 component) takes over half of its time, some 2.7 times the peer's whole time on its
//   own; the rest is the peer's copies, the twins' alignment (each twin's top) and the undo
//   snapshot.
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
  // Once before timing: the paste adds one copy of each path, as the peer does.
  for (const DocObjectPtr& o : app.doc->objects) o->selected = true;
  copySelection(app);
  pasteProgramClipboard(app, {0, 0}, false);
  if (app.doc->objects.size() != 2 * base ||
      app.doc->objects.back()->path.verts.size() != app.doc->objects.front()->path.verts.size()) {
    state.SkipWithError("the paste did not copy every path");
    return;
  }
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
  // Once before timing: every component, twin and tab is copied once, as the peer copies them.
  app.componentSelection.ids = job.ids;
  copySelection(app);
  pasteProgramClipboard(app, {0, 0}, false);
  if (app.relief->components.size() != 2 * top.size() ||
      reliefOfSide(app, 1)->components.size() != 2 * bottom.size() ||
      app.doc->modelTabs.size() != 2 * tabs.size()) {
    state.SkipWithError("the paste did not copy every component, twin and tab");
    return;
  }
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
  const std::vector<ModelTab> tabs = app.doc->modelTabs;
  for (auto _ : state) {
    state.PauseTiming();
    app.relief->components = top;
    other.components = bottom;
    app.doc->modelTabs = tabs;
    clearUndo(*app.doc);
    app.reliefUndo.modelUndo.clear();
    state.ResumeTiming();
    // The clipboard's copies, then the relief's copies of those.
    std::vector<ComponentRef> clipTop, clipBottom;
    std::vector<ModelTab> clipTabs;
    for (std::size_t i = 0; i < top.size(); ++i) {
      clipTop.push_back(cloneComponent(*top[i]));
      clipBottom.push_back(cloneComponent(*bottom[i]));
    }
    for (const ModelTab& tab : tabs) clipTabs.push_back(tab);
    // The tabs are document data: one document step joined to the model's, as the paste has.
    pushUndo(*app.doc, "Paste");
    pushModelUndo(app, "Paste", false, true, true);
    for (std::size_t i = 0; i < clipTop.size(); ++i) {
      app.relief->components.push_back(duplicateComponent(*app.relief, *clipTop[i]));
      other.components.push_back(duplicateComponent(other, *clipBottom[i]));
    }
    for (const ModelTab& tab : clipTabs) app.doc->modelTabs.push_back(tab);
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
