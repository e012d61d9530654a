/*
 * Draws the pocket form, where the clearing strategy steers most of what is shown. Adaptive
 * clearing has its own settings and drops the profile pass, ramp and stepover warning, while
 * raster adds an angle. The depths are drawn before passesRow so that the plan reads the values
 * just typed.
 */
#include "panels/passes/passes.h"
#include "panels/toolpathform/form_rows.h"
#include "panels/toolpathform/toolpathform.h"
#include "state/app_state.h"
#include "state/units/units.h"
#include "ui/widgets/widgets.h"

namespace torlen {

void pocketFields(AppState& app, const Tool& tool) {
  UiContext& ui = *app.ui;
  ToolpathParams& form = app.toolpathForm;
  PocketParams& p = form.pocket;
  const double w = formLabelWidth(ui);
  depthRows(app, p.startDepth, p.cutDepth);
  passesRow(app);
  toolSection(app, "Tool", form.toolIdx, 1, false);
  toolSection(app, "Clear", form.clearanceToolIdx, 2, true);
  separator(ui);
  enumChoiceRow(ui, p.strategy, {"Offset", "Raster", "Adaptive"});
  // Taken after the strategy row, so the rows below match a new choice at once.
  const bool adaptive = p.strategy == clAdaptive;
  if (p.strategy == clRaster) numberRow(ui, "Raster angle", p.rasterAngle, 0, 360, 15, 1, "°", w);
  if (adaptive) adaptiveOptions(app, p.adaptive);
  enumChoiceRow(ui, p.direction, {"Climb", "Conventional"});
  if (p.strategy == clRaster)
    formNote(ui, "  (the direction of the profile pass: the lines run both ways)");
  if (!adaptive) enumCombo(ui, "Profile pass", p.profilePass, {"Last", "First", "None"});
  // Tells the user that None still leaves a wall cut here, since the outermost ring follows it.
  if (p.strategy == clOffset && p.profilePass == ppNone)
    formNote(ui, "  (with Offset the outermost ring is the wall, cut last as with Last)");
  if (!adaptive) enumCombo(ui, "Ramp plunge", p.ramp.kind, {"None", "Linear", "Zigzag"});
  if (!adaptive && p.ramp.kind != rkNone)
    lengthField(app, "Ramp distance", p.ramp.distance, 0.1, 10000, 2, w);
  lengthField(app, "Pocket allowance", p.allowance, -100, 100, 3, w);
  finishingPassBlock(app, p.finish, tool, false);
  // For a diameter of 6 the limit is about 4.2: a stepover of 4.5 warns, 4 does not. Without the
  // diameter test, a tool with no diameter would warn at any stepover above 0.
  if (!adaptive && tool.diameter > 0 && form.rates.stepover > 0.7 * tool.diameter)
    formWarning(ui,
                "A stepover over 70% of the tool's diameter leaves cusps standing where the "
                "rings turn corners; 40 to 50% is usual.",
                icWarning);
}

}  // namespace torlen
