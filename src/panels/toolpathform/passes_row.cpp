/*
 * Shows the pass plan of the active kind as a clickable summary and warns when the depths do not
 * suit the tool. passesRow builds the plan, takes its thickest pass and hands that with the full
 * cut depth to passDepthChecks. The checks take plain numbers, so they can run without a plan.
 */
#include <algorithm>
#include <string>

#include "panels/passes/passes.h"
#include "panels/toolpathform/form_rows.h"
#include "panels/toolpathform/toolpathform.h"
#include "state/app_state.h"
#include "state/units/units.h"
#include "tools/tool_shape.h"
#include "ui/widgets/widgets.h"

namespace torlen {

void passesRow(AppState& app) {
  UiContext& ui = *app.ui;
  const PassContext pass = passContext(app, app.dock.activeFeature);
  if (!pass.hasPasses) return;
  // The plan comes from typed values whose ranges allow more passes than the engine makes (or
  // NaN): its refusal is shown where the summary stands, and never leaves the frame.
  const PassDepthList list = passDepthList(pass);
  // Stays 0 when the plan is refused, which silences the flute check but not the shank check.
  double largest = 0;
  if (!list.refusal.empty()) {
    formWarning(ui, list.refusal, icWarning);
  } else {
    const std::string summary = passSummary(app, pass, list.depths);
    // The label returns the target of a clicked link, so this text must match the one in the link
    // list exactly.
    if (label(ui, "  " + summary, 0, 0, false, false, {{summary, "#Edit the passes"}}) ==
        "#Edit the passes")
      openPassEditor(app, app.dock.activeFeature);
    // The same rectangle is reported under two names, the changing summary and the fixed "Passes".
    reportLabel(ui, "  " + summary, ui.lastRect);
    reportLabel(ui, "Passes", ui.lastRect);
    for (double t : passThicknesses(pass.startDepth, list.depths)) largest = std::max(largest, t);
  }
  passDepthChecks(app, pass.tool.get(), pass.cutDepth, largest);
}

void passDepthChecks(AppState& app, const Tool* tool, double depth, double largestPass) {
  // Written as a negated test so that a NaN flute length leaves as well as 0 or less.
  if (!tool || tool->kind == tkLaser || !(tool->fluteLength > 0)) return;
  UiContext& ui = *app.ui;
  const auto text = [&](double mm) { return formatDisplayLength(app, mm, 2); };
  // Compares a single pass, not the whole cut: with flutes of 12, a pass of 15 warns, while 30
  // deep in passes of 5 does not.
  if (largestPass > tool->fluteLength + 1e-6)
    formWarning(ui,
                "The pass depth (" + text(largestPass) +
                    ") is more than the tool's flute "
                    "length (" +
                    text(tool->fluteLength) +
                    "): each pass buries the flutes. Use a smaller pass depth.",
                icWarning);
  const double reach = toolReach(*tool);
  if (shankRubsWalls(*tool) && depth > reach + 1e-6) {
    const double shank = shankRadius(*tool);
    // A shank wider than the cutter hits the wall, an equal one rubs: against a tool radius of 3,
    // a shank radius of 4 "hits" and 3 "rubs".
    const char* verb = shank > toolRadius(*tool) + 1e-6 ? "hits" : "rubs";
    formWarning(ui,
                "The cut goes " + text(depth) + " deep but the tool reaches only " + text(reach) +
                    " below its " + text(2 * shank) + " shank: the shank " + verb +
                    " the walls unless the material around the cut is cleared first. The "
                    "toolpath is checked once calculated.",
                icWarning);
  }
}

}  // namespace torlen
