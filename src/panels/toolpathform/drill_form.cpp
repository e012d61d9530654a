/*
 * Draws the drilling form's rows, which edit form.drill directly, from depths and tool to pecking,
 * retract and dwell.
 */
#include "panels/toolpathform/form_rows.h"
#include "panels/toolpathform/toolpathform.h"
#include "state/app_state.h"
#include "state/units/units.h"
#include "ui/widgets/widgets.h"

namespace torlen {

void drillFields(AppState& app, const Tool& tool) {
  UiContext& ui = *app.ui;
  ToolpathParams& form = app.toolpathForm;
  DrillParams& p = form.drill;
  const double w = formLabelWidth(ui);
  depthRows(app, p.startDepth, p.cutDepth);
  toolSection(app, "Tool", form.toolIdx, 1, false);
  // The pass depth handed over is 0, where chamferFields gives the rates' pass depth; this form
  // has its own Peck depth row instead.
  passDepthChecks(app, &tool, p.cutDepth, 0);
  separator(ui);
  lengthField(app, "Peck depth", p.peckDepth, 0, 1000, 2, w);
  formNote(ui, "  (0 = no pecking)");
  lengthField(app, "Retract gap", p.retractGap, 0, 100, 2, w);
  numberRow(ui, "Dwell", p.dwell, 0, 60, 0.1, 2, "s", w);
  formNote(ui, "  (0 = no pause at the bottom)");
}

}  // namespace torlen
