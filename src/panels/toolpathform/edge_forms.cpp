/*
 * Draws the forms for the edge form and chamfer toolpaths, with the notes that depend on the
 * chosen tool. Each call draws the rows from top to bottom and writes edits straight into
 * app.toolpathForm, so a later row already sees what an earlier one changed. The chamfer form also
 * keeps angle, width and depth consistent with each other. It plans the passes anew in each call,
 * to show either their number or the reason why there is no plan.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>

#include "base/errors.h"
#include "panels/toolpathform/form_rows.h"
#include "panels/toolpathform/toolpathform.h"
#include "state/app_state.h"
#include "state/units/units.h"
#include "toolpaths/chamfer/chamfer_params.h"
#include "tools/tool_outline.h"
#include "ui/widgets/widgets.h"

namespace torlen {

namespace {

// "90" for a whole number of degrees, else one decimal ("60.5").
std::string degreesText(double degrees) {
  // The tolerance absorbs rounding noise: 59.9999999999 prints as "60". A value further off keeps
  // its decimal even when that rounds to zero, so 89.96 prints as "90.0".
  char text[32];
  if (std::abs(degrees - std::round(degrees)) < 1e-9)
    std::snprintf(text, sizeof text, "%.0f", degrees);
  else
    std::snprintf(text, sizeof text, "%.1f", degrees);
  return text;
}

// Shows at most one message and blocks nothing. A tool of the wrong kind ends the check, since the
// other notes assume a form tool. The plunge note takes precedence over the undercut note, which
// speaks of entering from outside the material.
void edgeToolCheck(AppState& app, const Tool& tool, const EdgeFormParams& p) {
  UiContext& ui = *app.ui;
  if (tool.kind != tkFormTool) {
    formWarning(ui,
                "The selected tool is not a form tool. Pick a form tool (Tool Database: Form "
                "Tool, Design profile...) for the edge's shape.",
                icWarning);
    return;
  }
  if (p.plunge)
    formWarning(ui,
                "Plunging needs a cutter with a cutting bottom (a keyhole or T-slot cutter). The "
                "entry hole is the blade's full diameter.",
                icInfo);
  else if (toolUndercuts(tool))
    formWarning(ui,
                "An undercut cutter enters at the tip depth from outside the material. Give the "
                "lead room past the stock edge, or clear the way in first.",
                icInfo);
}

// The chamfer's passes for the form's tool with the form's cutting data.
ChamferPlan chamferPlanOfForm(AppState& app, const Tool& tool, const ChamferParams& p) {
  ToolPtr rated;
  // The try covers the tool lookup alone. A ValueError from planChamfer below passes through to
  // chamferFields, which shows its text as the refusal; inside this try it would be mistaken for a
  // missing library tool.
  try {
    rated = toolWithRates(app, app.toolpathForm.toolIdx, app.toolpathForm.rates, true);
  } catch (const ValueError&) {
    rated = nullptr;  // no library tool: the plan of the form's stand-in tool
  }
  // A null result falls back to the form's tool just as the caught error does. rated stays in
  // scope until the plan is made, so the raw pointer remains valid during the call.
  return planChamfer(rated ? rated.get() : &tool, p);
}

}  // namespace

// Edits form.edgeForm in place, apart from the tool and the surface options, which belong to the
// form as a whole. The three side choices share p.side, so picking one replaces the other.
void edgeFormFields(AppState& app, const Tool& tool) {
  UiContext& ui = *app.ui;
  ToolpathParams& form = app.toolpathForm;
  EdgeFormParams& p = form.edgeForm;
  const double w = formLabelWidth(ui);
  lengthField(app, "Tip depth", p.depth, 0, 1000, 3, w);
  surfaceOptions(app, true);
  lengthField(app, "Reach into edge", p.reach, 0, 1000, 3, w);
  intRow(ui, "Passes", "edgepasses", p.passes, 1, 50);
  toolSection(app, "Form tool", form.toolIdx, 1, false);
  separator(ui);
  boldLabel(ui, "Tool stays");
  enumChoice(ui, "Outside / Right", p.side, csOutside);
  enumChoice(ui, "Inside / Left", p.side, csInside);
  enumChoice(ui, "On the line (slot)", p.side, csOnLine);
  enumChoiceRow(ui, p.direction, {"Climb", "Conventional"});
  tickBox(ui, "Plunge at the start (keyhole slot: down, along, back and up through the hole)",
          p.plunge, false, true);
  // A plunging cut enters through a hole, so the exit hole option takes the place of the lead row.
  // The value of the hidden row is kept and returns when the tick changes back.
  if (p.plunge)
    tickBox(ui, "Lift out at the far end too: a hole at both ends (O\u2014O)", p.exitHole, false,
            true);
  else
    lengthField(app, "Lead in / out", p.lead, 0, 1000, 2, w);
  lengthField(app, "Allowance", p.allowance, -100, 100, 3, w);
  tickBox(ui, "Clear chips by backing out of the cut", p.clearChips, false, true);
  if (p.clearChips) {
    // The lower limit is 0.1 rather than 0, as a distance of zero between two clearing moves would
    // have no meaning.
    lengthField(app, "Every", p.clearEvery, 0.1, 10000, 1, w);
    formParagraph(ui,
                  "On the way in, after that much cutting, the tool backs all the way out along "
                  "the cut to the entry (up out of the hole, or out to the lead and up), comes "
                  "back and runs on; a deep plunge pecks the same way. From the end of the vector "
                  "it leaves in one go, with no more stops. An undercut cutter cannot lift out of "
                  "its cut anywhere else.");
  }
  edgeToolCheck(app, tool, p);
}

// Works in a fixed order: settle the angle, derive width and depth from it, plan the passes, then
// draw the remaining options and the warnings that use the plan. Options below the plan note are
// edited after planning, so a change there reaches the note in the next call.
void chamferFields(AppState& app, const Tool& tool) {
  UiContext& ui = *app.ui;
  ToolpathParams& form = app.toolpathForm;
  ChamferParams& p = form.chamfer;
  const double w = formLabelWidth(ui);
  lengthField(app, "Start depth", p.startDepth, 0, 10000, 3, w);
  surfaceOptions(app, true);
  toolSection(app, "Tool", form.toolIdx, 1, false);
  separator(ui);

  // A V-bit dictates the angle, measured from vertical: one of 90° included gives 45°. The row is
  // then drawn from the tool's angle, and p.angle is left untouched.
  const bool fixed = chamferAngleFixed(&tool);
  double angle = chamferAngle(&tool, p);
  if (numberRow(ui, "Angle", angle, 1, 89, 5, 1, "°", w, false, fixed) && !fixed) {
    // Clamped before it is stored, so 95 would become 89: at 0° or 90° the slope would have no
    // width or no depth. A new angle can keep just one of the two sizes; p.keep names it, and the
    // other follows.
    p.angle = std::clamp(angle, 1.0, 89.0);
    angle = p.angle;
    if (p.keep == ckDepth)
      setChamferDepth(p, p.depth, angle);
    else
      setChamferWidth(p, p.width, angle);
  }
  if (fixed)
    formNote(ui, "  From vertical: half the V-bit's " + degreesText(tool.includedAngle) + "°");

  // Computed after the angle row so that both sizes match the new angle. The fields edit local
  // copies, and a change goes back through a setter that also gets the angle. After a width edit
  // the depth row still shows the old figure for the rest of this call.
  const ChamferSize size = chamferSize(p, angle);
  double width = size.width, depth = size.depth;
  if (lengthField(app, "Width", width, 0, 1000, 3, w)) setChamferWidth(p, width, angle);
  if (lengthField(app, "Cut depth", depth, 0, 1000, 3, w)) setChamferDepth(p, depth, angle);

  // A refusal is normal while values are being typed, so it is caught and shown in place of the
  // pass count. The plan then holds no result, which is why the later tests of noContact and
  // coarse ask for an empty refusal first.
  ChamferPlan plan;
  std::string refusal;
  try {
    plan = chamferPlanOfForm(app, tool, p);
  } catch (const ValueError& e) {
    refusal = e.what();
  }
  if (refusal.empty())
    formNote(ui, "  Max cut depth " + lengthText(plan.maxDepth, app) + ", " +
                     std::to_string(plan.passCount) + " pass" + (plan.passCount == 1 ? "" : "es"));
  else
    formWarning(ui, refusal, icWarning);

  boldLabel(ui, "Chamfer on");
  enumChoiceRow(ui, p.side, {"Outside / Right", "Inside / Left"});
  enumChoiceRow(ui, p.slope, {"Down to the vector", "Down away from the vector"});
  enumChoiceRow(ui, p.direction, {"Climb", "Conventional"});
  lengthField(app, "Overcut", p.overcut, 0, 100, 3, w);
  lengthField(app, "Allowance", p.allowance, -100, 100, 3, w);
  tickBox(ui, "Sharp corners", p.sharpCorners);
  separator(ui);
  enumCombo(ui, "Ramp plunge", p.ramp.kind, {"None", "Linear", "Zigzag"});
  // The distance row appears once a ramp is chosen, in the same call, because the combo above has
  // already updated the kind. The lead row below works the same way.
  if (p.ramp.kind != rkNone) lengthField(app, "Ramp distance", p.ramp.distance, 0.1, 10000, 2, w);
  enumCombo(ui, "Lead in/out", p.lead.kind, {"None", "Straight", "Arc"});
  if (p.lead.kind != lkNone) lengthField(app, "Lead length/radius", p.lead.length, 0.1, 1000, 2, w);
  lengthField(app, "Overlap", p.overlap, 0, 1000, 2, w);

  // At most one of these shows, the most basic obstacle first. The laser test does not depend on
  // the plan, so it can appear together with a refusal above.
  if (tool.kind == tkLaser)
    formWarning(ui,
                "A laser cannot cut a chamfer. Pick a V-bit, or another milling tool and set "
                "the angle.",
                icWarning);
  else if (refusal.empty() && plan.noContact)
    formWarning(ui,
                "The tool's cutting part does not reach a slope at this angle. Pick a V-bit, "
                "or set a steeper angle.",
                icWarning);
  else if (refusal.empty() && plan.coarse)
    formWarning(ui,
                "This tool touches the slope at one point, so it works down the face in passes " +
                    lengthText(form.rates.stepover, app) +
                    " apart along it (the Stepover in Tool Settings) and leaves small steps. A "
                    "V-bit of the chamfer's angle cuts it in one pass.",
                icInfo);
  // The depth checked is the plan's maximum, not the figure in the Cut depth row.
  passDepthChecks(app, &tool, plan.maxDepth, form.rates.passDepth);
}

}  // namespace torlen
