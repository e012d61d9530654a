/*
 * Draws the complete toolpath form for the active feature and passes a pressed button on to its
 * command. Each pass first brings the chosen tools up to date, then draws the header and the rows
 * of the toolpath kind, then the sections shared between kinds, the name, the selection count and
 * the buttons. The rows write straight into app.toolpathForm, and the buttons are acted on last,
 * so a calculation starts from the values as edited in that same pass.
 */
#include <string>

#include "commands/calc/calc.h"
#include "commands/calc/calc_status.h"
#include "commands/end_tool.h"
#include "commands/toolpaths/toolpath_commands.h"
#include "document/selection.h"
#include "panels/form_frame.h"
#include "panels/toolpathform/form_rows.h"
#include "panels/toolpathform/toolpathform.h"
#include "state/app_state.h"
#include "state/stores/stores.h"
#include "ui/widgets/widgets.h"

namespace torlen {

namespace {

// Lists the kinds that get the tick; a kind not named here goes without it.
bool keepsModelTabs(std::int64_t kind) {
  return kind == fkProfile || kind == fkPocket || kind == fkRough3D || kind == fkFinish3D;
}

// Lists the exceptions instead, so a newly added kind gets the section unless it is named here.
bool asksPastBottom(std::int64_t kind) {
  return kind != fkLaserCut && kind != fkLaserFill && kind != fkLaserPicture && kind != fkRough3D &&
         kind != fkFinish3D;
}

// Also a list of exceptions. It hides only the count line; the check for open vectors further down
// does not depend on it.
bool showsSelectionCount(std::int64_t kind) {
  return kind != fkRough3D && kind != fkFinish3D && kind != fkLaserPicture && kind != fkPhotoVCarve;
}

void kindFields(AppState& app, std::int64_t kind, const Tool& tool) {
  switch (kind) {
    case fkProfile:
      profileFields(app, tool);
      break;
    case fkPocket:
      pocketFields(app, tool);
      break;
    case fkDrill:
      drillFields(app, tool);
      break;
    case fkVCarve:
      vCarveFields(app, tool);
      break;
    case fkEngrave:
      engraveFields(app, tool);
      break;
    case fkFluting:
      flutingFields(app, tool);
      break;
    case fkPrism:
      prismFields(app, tool);
      break;
    case fkInlay:
      inlayFields(app, tool);
      break;
    case fkEdgeForm:
      edgeFormFields(app, tool);
      break;
    case fkChamfer:
      chamferFields(app, tool);
      break;
    case fkMoulding:
      mouldingFields(app, tool);
      break;
    case fkRough3D:
      rough3DFields(app, tool);
      break;
    case fkFinish3D:
      finish3DFields(app, tool);
      break;
    case fkTexture:
      textureFields(app, tool);
      break;
    case fkLaserCut:
      laserCutFields(app, tool);
      break;
    case fkLaserFill:
      laserFillFields(app, tool);
      break;
    case fkLaserPicture:
      laserPictureFields(app, tool);
      break;
    case fkPhotoVCarve:
      photoVCarveFields(app, tool);
      break;
    case fkThreadMill:
      threadMillFields(app, tool);
      break;
    // A kind without a case draws no rows of its own and raises no error, so a new kind has to be
    // added here as well.
    default:
      break;
  }
}

}  // namespace

void toolpathForm(AppState& app) {
  UiContext& ui = *app.ui;
  ToolpathParams& form = app.toolpathForm;
  const std::int64_t kind = app.dock.activeFeature;
  const double s = ui.scale;
  ui.labelContext = toolpathFormId(kind);
  // Has to come before the tool is looked up, because it may move form.toolIdx to where the tool
  // now is.
  const std::string toolMessage = followChosenTools(app);
  // Fixed for this pass: if the user picks another tool in the rows below, they go on with this
  // one until the next frame.
  const ToolPtr tool = toolAt(app, form.toolIdx);
  const std::string_view title = toolpathFormTitle(kind);
  // A kind without a title gets no header, tool message or own rows, but the name and the buttons
  // are still drawn.
  if (!title.empty()) {
    formHeader(app, title, toolpathFormHelp(kind));
    if (!toolMessage.empty()) formWarning(ui, toolMessage, icWarning);
    kindFields(app, kind, *tool);
  }
  if (keepsModelTabs(kind)) keepModelTabsTick(app);
  if (asksPastBottom(kind)) pastMaterialBottomSection(app);

  separator(ui);
  row(ui, rowPx(ui), {60 * s, -1});
  (void)label(ui, "Name", 0, 0, false, false, {});
  textInput(ui, "tpname", form.name);
  endRow(ui);

  const std::int64_t count =
      app.doc ? static_cast<std::int64_t>(selectedObjects(*app.doc).size()) : 0;
  if (showsSelectionCount(kind))
    (void)label(ui, "  " + std::to_string(count) + " vector(s) selected", 0, 0, count == 0, false,
                {});
  if (count >= 1 && usesClosedVectors(app, kind)) closeOpenVectorsSection(app);

  space(ui, 6 * s);
  // Read once, so that the layout, the button shown and the action taken agree within the frame.
  const bool busy = app.calcQueue.calcRunning;
  if (busy)
    row(ui, rowPx(ui), {-1.4, -1.1, -0.8});
  else
    row(ui, rowPx(ui), {-1, -1, -1});
  // One flag serves two buttons: it means cancel while a calculation runs and calculate otherwise.
  bool first = false;
  if (busy)
    first = button(ui, "Cancel calculation", bkDanger, icNone, 0, isCancellingCalculation(app));
  else
    first = button(ui, form.toolpathId == 0 ? "Calculate" : "Recalculate", bkPrimary);
  const bool saveLater = button(ui, "Save for later", bkNormal, icNone, 0, busy);
  const bool close = button(ui, "Close");
  endRow(ui);

  // At most one action runs per frame, and only after the row has been ended. Saving is refused
  // while busy, but Close is accepted at any time.
  if (first && busy)
    cancelCalculation(app);
  else if (first)
    calculateFromForm(app, kind);
  else if (saveLater && !busy)
    saveToolpathForLater(app, kind);
  else if (close)
    endTool(app);
}

}  // namespace torlen
