/*
 * Draws the depth rows and surface options that several toolpath forms share, editing the caller's
 * values and app.toolpathForm in place.
 */
#include "panels/toolpathform/form_rows.h"
#include "panels/toolpathform/toolpathform.h"
#include "state/app_state.h"
#include "state/units/units.h"
#include "ui/widgets/widgets.h"

namespace torlen {

// Both depths are references into the caller's parameters and accept 0 to 10000. app.ui must be
// set, as it is dereferenced at once.
void depthRows(AppState& app, double& startDepth, double& cutDepth) {
  const double labelWidth = 100 * app.ui->scale;
  lengthField(app, "Start depth", startDepth, 0, 10000, 2, labelWidth);
  lengthField(app, "Cut depth", cutDepth, 0, 10000, 2, labelWidth);
  surfaceOptions(app, true);
}

void surfaceOptions(AppState& app, bool withRest) {
  UiContext& ui = *app.ui;
  ToolpathParams& form = app.toolpathForm;
  // The tick is stored on the form itself, not in one kind's parameters, and is read again below
  // to decide whether the explanation shows.
  tickBox(ui, "Project onto the machined surface", form.project, false, true);
  if (form.project)
    formParagraph(
        ui,
        "Depths are measured from the stock as the toolpaths above this one (on this side, "
        "after the top side's on the bottom side of a double-sided job) leave it, so the "
        "cut follows a carved model or an earlier pocket. Where nothing is machined yet it "
        "starts at the material top. It is recalculated when those toolpaths change.");
  // With withRest false the row is left out and form.rest keeps its value.
  if (withRest) tickBox(ui, "Rest machining", form.rest);
}

}  // namespace torlen
