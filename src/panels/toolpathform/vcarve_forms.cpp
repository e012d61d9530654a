/*
 * Draws the form fields for V-carving, engraving, fluting, prisms and inlays. Each function edits
 * its kind's parameters in app.toolpathForm directly, row by row, so a row further down already
 * sees what a row above it changed in the same frame. Which rows appear depends on those values
 * and on the tool handed in. Warnings about an unsuitable tool inform the user but do not block or
 * alter the choice. The inlay form is the most involved: it ends in a set of checks that work out
 * the male piece's depths and compare them with the V-bit's cone.
 */
#include <string>

#include "panels/toolpathform/form_rows.h"
#include "panels/toolpathform/toolpathform.h"
#include "state/app_state.h"
#include "state/units/units.h"
#include "toolpaths/inlay/inlay_depths.h"
#include "ui/widgets/widgets.h"

namespace torlen {

namespace {

// Decides only whether a warning shows. The inlay layout asks isConeTool instead, so the two tests
// can differ for the same tool.
bool isVBitKind(const Tool& tool) { return tool.kind == tkVBit || tool.kind == tkEngraving; }

// The clearing strategy of a flat inlay: Offset or Adaptive only. Raster is not offered, so a
// stored Raster becomes Offset here, and what is calculated is what the combo shows.
void flatInlayStrategy(AppState& app, InlayParams& p) {
  UiContext& ui = *app.ui;
  if (p.clearanceStrategy == clRaster) p.clearanceStrategy = clOffset;
  // The combo's index is a position in this two-entry list, not the stored strategy value, so it
  // is translated here and back again after a pick.
  std::int64_t item = p.clearanceStrategy == clAdaptive ? 1 : 0;
  if (comboRow(ui, "Clear strategy", item, {"Offset", "Adaptive"}, 2, formLabelWidth(ui)))
    p.clearanceStrategy = item == 1 ? clAdaptive : clOffset;
  if (p.clearanceStrategy == clAdaptive) adaptiveOptions(app, p.adaptive);
}

// Runs after the inlay rows, so p and the clearance tool are this frame's values. A tool that is
// no cone returns early, which means the depth and gap checks below apply to cone tools alone.
void inlayChecks(AppState& app, const Tool& tool, InlayParams& p) {
  UiContext& ui = *app.ui;
  ToolpathParams& form = app.toolpathForm;
  if (!isConeTool(&tool)) {
    flatInlayStrategy(app, p);
    if (isVBitKind(tool))
      formWarning(ui, "Pick a V-bit with an included angle for a chamfered inlay.", icWarning);
    return;
  }
  // The index is the tool's position plus one, with 0 for none. Without a clearance tool there is
  // no strategy to choose.
  if (form.clearanceToolIdx != 0) {
    enumCombo(ui, "Clear strategy", p.clearanceStrategy, {"Offset", "Raster", "Adaptive"});
    if (p.clearanceStrategy == clAdaptive) adaptiveOptions(app, p.adaptive);
  }
  // A female inlay is checked at its entered depth. A male piece is cut to a depth derived from
  // the tool and the gaps, so that value replaces it before the cone check.
  double depth = p.depth;
  if (p.kind == ikMale) {
    depth = inlayMaleDepth(&tool, p);
    formNote(ui, "  Start depth: " + jobLengthText(app, inlayContactDepth(&tool, p), 3) +
                     ", cut depth: " + jobLengthText(app, depth, 3));
  }
  const double cone = coneDepthAtFullWidth(tool);
  // The small margin keeps a depth equal to the cone's from warning through rounding: a cone
  // ending at 6 mm accepts 6 mm and warns at 6.001 mm.
  if (depth > cone + 1e-6)
    formWarning(ui,
                "The V-bit is not big enough to cut " + jobLengthText(app, depth, 3) +
                    " deep (its cone ends at " + jobLengthText(app, cone, 3) +
                    "). Use a shallower pocket or a larger V-bit.",
                icWarning);
  if (p.kind == ikMale && p.surfaceGap < 0.5)
    formWarning(ui,
                "Raise Gap above surface (about 2 mm) so the piece wedges into the pocket before "
                "its backing touches the surface.",
                icWarning);
}

}  // namespace

void vCarveFields(AppState& app, const Tool& tool) {
  UiContext& ui = *app.ui;
  ToolpathParams& form = app.toolpathForm;
  VCarveParams& p = form.vcarve;
  const double w = formLabelWidth(ui);
  lengthField(app, "Start depth", p.startDepth, 0, 1000, 3, w);
  surfaceOptions(app, true);
  tickBox(ui, "Flat depth", p.useFlatDepth);
  if (p.useFlatDepth) {
    lengthField(app, "Flat depth", p.flatDepth, 0.01, 1000, 3, w);
    // The flat depth adds to the start depth: 2 mm and 3 mm put the floor 5 mm below the surface.
    // With a start depth of 0 both readings agree and the note is left out.
    if (p.startDepth > 0)
      formParagraph(ui, "Measured from the start depth: the flat floor is " +
                            lengthText(p.startDepth + p.flatDepth, app) +
                            " below the material surface.");
  }
  toolSection(app, "V-Bit", form.toolIdx, 1, false);
  if (p.useFlatDepth) {
    toolSection(app, "Clear", form.clearanceToolIdx, 2, true);
    enumCombo(ui, "Clear strategy", p.clearanceStrategy, {"Offset", "Raster", "Adaptive"});
    // The strategy combo stays visible without a clearance tool, but the adaptive settings wait
    // until one is chosen.
    if (form.clearanceToolIdx != 0 && p.clearanceStrategy == clAdaptive)
      adaptiveOptions(app, p.adaptive);
  }
  if (!isVBitKind(tool))
    formWarning(ui,
                "The selected tool is not a V-bit. Pick a V-bit or engraving tool for "
                "V-carving.",
                icWarning);
}

void engraveFields(AppState& app, const Tool&) {
  ToolpathParams& form = app.toolpathForm;
  lengthField(app, "Depth", form.engraveDepth, 0, 1000, 3, formLabelWidth(*app.ui));
  surfaceOptions(app, true);
  toolSection(app, "Tool", form.toolIdx, 1, false);
}

void flutingFields(AppState& app, const Tool&) {
  UiContext& ui = *app.ui;
  ToolpathParams& form = app.toolpathForm;
  FlutingParams& p = form.fluting;
  depthRows(app, p.startDepth, p.cutDepth);
  passesRow(app);
  toolSection(app, "Tool", form.toolIdx, 1, false);
  separator(ui);
  enumCombo(ui, "Ramp", p.ramp,
            {"No ramp", "Ramp at start", "Ramp at end", "Ramp at both ends", "Full length"});
  // Only these three ramps have a length of their own to set; the stored length is kept while the
  // row is hidden.
  if (p.ramp == frStart || p.ramp == frEnd || p.ramp == frBothEnds)
    lengthField(app, "Ramp length", p.rampLength, 0.1, 10000, 2, formLabelWidth(ui));
  tickBox(ui, "Smooth ramp", p.smooth);
  enumChoiceRow(ui, p.direction, {"Forward", "Reverse"});
}

void prismFields(AppState& app, const Tool& tool) {
  UiContext& ui = *app.ui;
  ToolpathParams& form = app.toolpathForm;
  PrismParams& p = form.prism;
  const double w = formLabelWidth(ui);
  lengthField(app, "Start depth", p.startDepth, 0, 1000, 3, w);
  lengthField(app, "Prism depth", p.depth, 0.01, 1000, 3, w);
  surfaceOptions(app, true);
  passesRow(app);
  toolSection(app, "V-Bit", form.toolIdx, 1, false);
  enumChoiceRow(ui, p.direction, {"Climb", "Conventional"});
  if (!isVBitKind(tool)) formWarning(ui, "Prism carving needs a V-bit.", icWarning);
}

void inlayFields(AppState& app, const Tool& tool) {
  UiContext& ui = *app.ui;
  ToolpathParams& form = app.toolpathForm;
  InlayParams& p = form.inlay;
  const double w = formLabelWidth(ui);
  // Taken before the tool combo below, so a tool picked in this frame changes the labels and rows
  // in a later one.
  const bool cone = isConeTool(&tool);
  if (button(ui, "Inlay Wizard...", bkNormal, icWand)) {
    app.inlayWizard.openRequested = true;
  }
  enumCombo(ui, "Inlay type", p.kind, {"Female (pocket)", "Male (inlay piece)"});
  lengthField(app, cone ? "Flat depth" : "Pocket depth", p.depth, 0.01, 1000, 3, w);
  surfaceOptions(app, true);
  lengthField(app, "Side glue gap", p.sideGap, 0, 10, 3, w);
  if (p.kind == ikMale) {
    lengthField(app, "Bottom gap", p.bottomGap, 0, 100, 3, w);
    lengthField(app, "Step width", p.stepWidth, 0.1, 1000, 2, w);
    // The last male row depends on the tool: a cone sets the gap above the surface, any other tool
    // an extra step depth. The value not shown keeps what it had.
    if (cone)
      lengthField(app, "Gap above surface", p.surfaceGap, 0, 100, 3, w);
    else
      lengthField(app, "Extra step depth", p.stepHeight, 0, 100, 3, w);
    tickBox(ui, "Mirror male piece", p.mirror);
  }
  toolSection(app, "Tool", form.toolIdx, 1, false);
  toolSection(app, "Clear", form.clearanceToolIdx, 2, true);
  inlayChecks(app, tool, p);
}

}  // namespace torlen
