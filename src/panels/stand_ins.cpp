// Calls of the tab pages into forms and lists that other parts of the side panel own, each with
// its owner's signature: a form draws a labelled placeholder.
#include <string>
#include <string_view>

#include "panels/modeling/modeling.h"
#include "state/app/app.h"
#include "state/app_state.h"
#include "ui/widgets/widgets.h"

namespace torlen {

namespace {

void placeholder(AppState& app, std::string_view title) {
  if (!app.ui) return;
  label(*app.ui, std::string(title) + " is not available yet", 0, 0, true, false, {});
}

}  // namespace

// Owner: panels (the Component Tree and Component Properties).
ComponentTreeResult componentTree(AppState& app) {
  placeholder(app, "The Component Tree");
  return {};
}
void componentPropertiesPanel(AppState& app, std::int64_t) {
  placeholder(app, "Component Properties");
}

}  // namespace torlen
