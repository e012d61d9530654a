// Calls of the tab pages into forms and lists that other parts of the side panel own, each with
// its owner's signature: a form draws a labelled placeholder, a dispatcher answers that it drew
// nothing.
#include <string>
#include <string_view>

#include "commands/toolpaths/toolpath_commands.h"
#include "commands/toolpaths/toolpath_list_commands.h"
#include "panels/modeling/modeling.h"
#include "panels/page_tiles.h"
#include "panels/panels.h"
#include "panels/toolpaths/toolpaths.h"
#include "state/app_state.h"
#include "ui/widgets/widgets.h"

namespace torlen {

namespace {

void placeholder(AppState& app, std::string_view title) {
  if (!app.ui) return;
  label(*app.ui, std::string(title) + " is not available yet", 0, 0, true, false, {});
}

}  // namespace

// Owner: panels (the tool-form dispatcher).
bool drawingToolForm(AppState&) { return false; }
bool componentToolForms(AppState&) { return false; }

// Owner: panels/toolpaths (the list, colour row, calculation bar, Preview and Save).
void toolpathList(AppState& app, bool) { placeholder(app, "The toolpath list"); }
void toolpathColourRow(AppState&, Toolpath&) {}
void calculationBar(AppState& app) { placeholder(app, "The calculation bar"); }
void previewToolpathsPanel(AppState& app) { placeholder(app, "Preview Toolpaths"); }
void saveToolpathsPanel(AppState& app) { placeholder(app, "Save Toolpaths"); }

// Owner: panels (the Component Tree and Component Properties).
ComponentTreeResult componentTree(AppState& app) {
  placeholder(app, "The Component Tree");
  return {};
}
void componentPropertiesPanel(AppState& app, std::int64_t) {
  placeholder(app, "Component Properties");
}

}  // namespace torlen
