// Stand-ins for the calls of the panels into parts being built elsewhere, each with its owner's
// signature. They draw a labelled placeholder or answer "none"; none makes up a result.
#include <string>

#include "commands/calc/calc_status.h"
#include "commands/toolpaths/toolpath_list_commands.h"
#include "panels/drawing/drawing.h"
#include "panels/form_frame.h"
#include "panels/panels.h"
#include "panels/toolpathform/toolpathform.h"
#include "state/app_state.h"
#include "ui/widgets/widgets.h"

namespace torlen {

// Owner: panels (the tool form frame). Least: the title, the description and the two buttons.
void formHeader(AppState& app, std::string_view title, std::string_view description) {
  if (!app.ui) return;
  heading(*app.ui, title);
  if (!description.empty()) paragraph(*app.ui, description, true, 0, {});
  separator(*app.ui);
}
FormFooterResult formFooter(AppState& app, std::string_view actionLabel, bool hasAction,
                            bool actionDisabled) {
  FormFooterResult out;
  if (!app.ui) return out;
  UiContext& ui = *app.ui;
  space(ui, 6 * ui.scale);
  row(ui, rowPx(ui), {-1, -1});
  if (hasAction)
    out.actionClicked = button(ui, actionLabel, bkPrimary, icNone, 0, actionDisabled);
  else
    label(ui, "", 0, 0, false, false, {});
  out.closeClicked = button(ui, "Close");
  endRow(ui);
  return out;
}

// Owner: panels/drawing (the drawing forms).
bool drawDrawingForm(AppState&) { return false; }
void drawVectorToolForm(AppState& app) {
  unavailableForm(app, toolFormTitle(app.dock.activeFeature));
}

// Owner: panels/toolpathform (the toolpath parameter form).
void toolpathForm(AppState& app) { unavailableForm(app, toolFormTitle(app.dock.activeFeature)); }

// Owner: commands/calc (calculation status, cancelling and preview controls).
CalculationStatus calculationStatus(AppState&) { return {}; }
bool isCancellingCalculation(const AppState&) { return false; }
void cancelCalculation(AppState& app) {
  showStatus(app, "Cancel calculation is not available yet");
}
bool isToolpathQueued(const AppState&, std::int64_t) { return false; }
std::int64_t countOutOfDateToolpaths(const AppState&) { return 0; }
std::int64_t countShankHitToolpaths(const AppState&) { return 0; }
std::string toolpathReachWarning(const AppState&, const Toolpath&) { return ""; }
void startPreview(AppState& app, std::uint8_t) { showStatus(app, "Preview is not available yet"); }
void setPreviewResolution(AppState&, std::int64_t) {}
void setColourCutsByToolpath(AppState&, bool) {}
void setToolpathColour(AppState&, Toolpath&, std::array<float, 3>, bool) {}
std::array<float, 3> automaticToolpathColour(const AppState&, const Toolpath& toolpath) {
  return toolpath.color;
}

// Owner: commands/toolpaths (the toolpath list commands).
FeatureKey editToolpath(AppState&, const Toolpath&) { return fkNone; }
bool moveToolpath(AppState&, std::int64_t, std::int64_t) { return false; }
std::string gcodePreviewText(AppState&, const std::vector<ToolpathPtr>&) {
  return "(G-code preview is not available yet)";
}

}  // namespace torlen
