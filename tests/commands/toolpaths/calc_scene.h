#pragma once

// A small job for the calculation commands: a 100 x 80 x 18 mm stock, a 6 mm end mill in the
// library and a 40 x 30 mm square to cut.

#include <string>
#include <vector>

#include "commands/calc/calc.h"
#include "commands/command_fixtures.h"
#include "commands/toolpaths/toolpath_commands.h"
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
};

}  // namespace torlen::test
