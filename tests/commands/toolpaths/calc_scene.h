#pragma once

// A small job for the calculation commands: a 100 x 80 x 18 mm stock, a 6 mm end mill in the
// library and a 40 x 30 mm square to cut.

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "commands/calc/calc.h"
#include "commands/command_fixtures.h"
#include "commands/toolpaths/toolpath_commands.h"
#include "commands/workers_phase.h"
#include "document/selection.h"
#include "state/toolpathform/toolpath_params.h"
#include "tools/tool.h"

namespace torlen::test {

struct CalcScene {
  AppStateRef app = commandApp(100, 80);
  DocObjectPtr square;

  CalcScene() {
    ToolPtr mill = newTool("End mill", tkEndMill, 6);
    mill->id = 1;
    app->tools = {mill};
    square = addSquare({20, 20}, 40, 30);
    ToolpathParams& form = app->toolpathForm;
    form = startingToolpathParams();
    form.rest = false;
    form.keepTabs = false;
    form.profile.cutDepth = 3;
    form.pocket.cutDepth = 2;
  }

  DocObjectPtr addSquare(Vec2 at, double w, double h) {
    auto o = std::make_shared<DocObject>();
    o->id = app->doc->nextId++;
    o->path = commandPolygon({at, {at.x + w, at.y}, {at.x + w, at.y + h}, {at.x, at.y + h}});
    app->doc->objects.push_back(o);
    return o;
  }

  // Calculates the form's kind on the spot from the object and gives the newest toolpath.
  ToolpathPtr calculateFrom(const DocObjectPtr& source, FormKind kind, const std::string& name,
                            bool rest = false) {
    const std::vector<std::int64_t> ids = {source->id};
    selectByIds(*app->doc, ids);
    app->toolpathForm.name = name;
    app->toolpathForm.rest = rest;
    if (!calculateNow(*app, kind)) return nullptr;
    return app->doc->toolpaths.back();
  }

  // A toolpath without moves that stored the form's settings for the kind, as an opened project
  // holds one, appended to the document.
  ToolpathPtr addStoredToolpath(const DocObjectPtr& source, FormKind kind, const std::string& name,
                                bool rest = false, std::int64_t toolIdx = 0) {
    ToolpathParams form = app->toolpathForm;
    form.name = name;
    form.rest = rest;
    form.toolIdx = toolIdx;
    ToolpathPtr t = newToolpath(name, std::string(formKindLabel(kind)), nullptr);
    t->id = app->doc->nextId++;
    t->sourceIds = {source->id};
    const std::vector<ToolpathPtr> one = {t};
    writeToolpathParams(*app, one, kind, form);
    t->rested = rest;  // no moves yet: the writer leaves the flag off
    app->doc->toolpaths.push_back(t);
    return t;
  }

  // Runs the workers phase frame after frame, the UI clock 50 ms further each time, until the
  // calculation (and what it chains) has ended; false when it did not within a generous bound.
  bool runCalcFrames(double bound = 240) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(bound);
    while (app->calcQueue.calcRunning) {
      if (std::chrono::steady_clock::now() > until) return false;
      clock += 0.05;
      pollWorkers(*app, clock);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  double clock = 100;
};

}  // namespace torlen::test
