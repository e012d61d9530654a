/*
 * Draws the finishing pass settings of a toolpath form straight into its FinishPass, with limits
 * taken from the tool's radius.
 */
#include "panels/passes/passes.h"
#include "state/app_state.h"
#include "state/units/units.h"
#include "tools/tool_shape.h"
#include "ui/widgets/widgets.h"

namespace torlen {

bool lengthFieldPlain(AppState& app, std::string_view label, double& valueMm, double minMm,
                      double maxMm, int decimals, double labelWidth, bool disabled) {
  return lengthField(app, label, valueMm, minMm, maxMm, decimals, labelWidth, disabled, {});
}

void finishingPassBlock(AppState& app, FinishPass& finish, const Tool& tool, bool onLine) {
  UiContext& ui = *app.ui;
  tickBox(ui, "Separate finishing pass", finish.enabled);
  if (onLine) {
    // Cutting on the line ends the block here but leaves the enabled flag as set, so the choice
    // returns with another cut side.
    if (finish.enabled)
      paragraph(ui, "Cutting on the line leaves no wall to finish: there is no finishing pass.",
                true, 0, {});
    return;
  }
  if (!finish.enabled) return;
  const double radius = toolRadius(tool);
  // Keeps the upper limit from falling below the lower one for a tool with no radius.
  const double most = radius > 0.01 ? radius : 0.01;
  lengthFieldPlain(app, "Finishing allowance", finish.allowance, 0.01, most, 3, 130 * ui.scale,
                   false);
  tickBox(ui, "Reverse finishing pass", finish.reverse);
  // Two thirds of the radius is a third of the diameter: radius 3 warns above 2, and the small
  // margin lets exactly 2 pass.
  if (finish.allowance > 2.0 / 3.0 * radius + 0.000000001)
    iconParagraph(ui,
                  "The finishing allowance is more than a third of the tool's diameter: the "
                  "finishing pass takes a heavy cut. Keep it small.",
                  icWarning);
}

}  // namespace torlen
