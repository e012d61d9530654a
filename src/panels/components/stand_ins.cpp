// Calls of the component panel and forms into commands and sub-forms that other parts of the
// program own, each with its owner's signature: a command says "<label> is not available yet"
// in the status line and changes nothing, a query answers none, a sub-form draws a labelled
// placeholder.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "commands/components/components.h"
#include "commands/end_tool.h"
#include "commands/tools/relief3d/model_measures.h"
#include "panels/form_frame.h"
#include "panels/page_tiles.h"
#include "panels/panels.h"
#include "panels/transform_subforms.h"
#include "state/app_state.h"
#include "ui/widgets/widgets.h"

namespace torlen {

// Owner: commands/components (typed size, position and mirror).
Size3D selectionSize3D(AppState&) { return {}; }
void setComponentSize(AppState& app, const std::vector<std::int64_t>&, const Size3D&, bool,
                      std::int64_t, bool) {
  notAvailableYet(app, "Component Size");
}
void moveComponentsTo(AppState& app, const std::vector<std::int64_t>&, const MoveSettings&) {
  notAvailableYet(app, "Move Components");
}
void mirrorComponents(AppState& app, const std::vector<std::int64_t>&, std::int64_t, std::int64_t,
                      bool) {
  notAvailableYet(app, "Mirror Components");
}

// Owner: commands/components (the live adjustments).
void updateSmoothPreview(AppState&) {}
void updateReduceHeightPreview(AppState&) {}
void updateFadeTiltPreview(AppState&) {}
bool applySmooth(AppState& app, bool) {
  notAvailableYet(app, "Smooth Components");
  return false;
}
bool applyReduceHeight(AppState& app) {
  notAvailableYet(app, "Reduce Height");
  return false;
}
bool applyFadeTilt(AppState& app) {
  notAvailableYet(app, "Fade / Tilt");
  return false;
}
double reduceHeightMaxTop(AppState&) { return 0; }
double fadeTiltMaxHeight(AppState&) { return 0; }

// Owner: commands/components (Cut by Vectors, grouping).
bool cutComponentByVectors(AppState& app, std::int64_t) {
  notAvailableYet(app, "Cut by Vectors");
  return false;
}
bool groupComponents(AppState& app) {
  notAvailableYet(app, "Group");
  return false;
}

// Owner: commands/tools/relief3d (model measures).
std::string modelFitWarning(AppState&) { return {}; }
void beginFitModel(AppState& app) { notAvailableYet(app, "Fit Model to Material"); }

// Owner: panels (the transform sub-forms).
void scaleToLastForm(AppState& app, bool) {
  if (!app.ui) return;
  paragraph(*app.ui, "Scaling to the last selected object is not available yet", true, 0, {});
  if (formFooter(app, "", false, false).closeClicked) endTool(app);
}
bool flipForm(AppState& app, std::string_view title, bool) {
  unavailableForm(app, title);
  return false;
}
void alignForm(AppState& app, bool components) {
  unavailableForm(app, components ? "Align Components" : "Align Vectors");
}

}  // namespace torlen
