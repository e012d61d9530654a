/*
 * Draws the option rows for 3D roughing, 3D finishing and texture toolpaths. The rows are bound to
 * the values in app.toolpathForm, so drawing a row and editing its value are one step, and a
 * choice made in an upper row decides which rows follow it in the same pass. The two 3D forms
 * share the boundary rows and the notice about a missing relief; the texture form has its own
 * boundary settings and uses neither.
 */
#include <cmath>

#include "panels/toolpathform/form_rows.h"
#include "panels/toolpathform/toolpathform.h"
#include "relief/relief.h"
#include "state/app_state.h"
#include "state/units/units.h"
#include "ui/widgets/widgets.h"

namespace torlen {

namespace {

// Covers both no relief at all and one that holds nothing. It only shows a notice: the rows above
// it stay usable.
void missingReliefWarning(AppState& app) {
  if (app.relief && !isEmptyRelief(*app.relief)) return;
  formWarning(*app.ui,
              "No relief components yet. Create a shape or import a model on the Modeling tab.",
              icWarning);
}

// The offset may go either way, from -1000 to 1000, but the cut past the base starts at 0.
void boundaryRows(AppState& app, std::uint8_t& boundary, double& offset, double& pastBase) {
  UiContext& ui = *app.ui;
  const double w = formLabelWidth(ui);
  enumCombo(ui, "Boundary", boundary, {"Material boundary", "Model boundary", "Selected vectors"});
  lengthField(app, "Boundary offset", offset, -1000, 1000, 2, w);
  lengthField(app, "Cut past the base", pastBase, 0, 1000, 2, w);
}

}  // namespace

void rough3DFields(AppState& app, const Tool& tool) {
  UiContext& ui = *app.ui;
  ToolpathParams& form = app.toolpathForm;
  RoughingParams& p = form.rough3d;
  const double w = formLabelWidth(ui);
  toolSection(app, "Tool", form.toolIdx, 1, false);
  separator(ui);
  boundaryRows(app, p.boundary, p.boundaryOffset, p.pastBase);
  lengthField(app, "Machining allowance", p.allowance, 0, 100, 3, w);
  enumCombo(ui, "Strategy", p.strategy, {"Z Level", "Raster", "Adaptive"});
  // Read after the combo, so a strategy picked in this frame already decides the rows below.
  const bool adaptive = p.strategy == clAdaptive, raster = p.strategy == clRaster;
  if (adaptive) adaptiveOptions(app, p.adaptive);
  if (raster) {
    numberRow(ui, "Raster angle", p.rasterAngle, 0, 360, 15, 1, "°", w);
    enumCombo(ui, "Profile pass", p.profilePass, {"Last", "First", "None"});
  }
  // Only a raster without a profile pass has no use for a direction. The strategy is tested too
  // because profilePass keeps its value while its row is hidden, and must not hide this row for Z
  // Level or Adaptive.
  if (!(raster && p.profilePass == ppNone))
    enumChoiceRow(ui, p.direction, {"Climb", "Conventional"});
  passesRow(app);
  // With a 6 mm tool the limit is 4.2 mm: a stepover of 4.5 warns and one of 4 does not. A tool
  // without a diameter gives no limit to compare with.
  if (!adaptive && tool.diameter > 0 && form.rates.stepover > 0.7 * tool.diameter)
    formWarning(ui,
                "A stepover over 70% of the tool's diameter leaves cusps standing where the "
                "rings turn corners; 40 to 50% is usual.",
                icWarning);
  if (!adaptive) {
    enumCombo(ui, "Ramp plunge", p.ramp.kind, {"None", "Linear", "Zigzag"});
    if (p.ramp.kind != rkNone) lengthField(app, "Ramp distance", p.ramp.distance, 0.1, 10000, 2, w);
  }
  tickBox(ui, "Rest machining", form.rest);
  missingReliefWarning(app);
}

void finish3DFields(AppState& app, const Tool&) {
  UiContext& ui = *app.ui;
  ToolpathParams& form = app.toolpathForm;
  FinishingParams& p = form.finish3d;
  const double w = formLabelWidth(ui);
  toolSection(app, "Tool", form.toolIdx, 1, false);
  separator(ui);
  boundaryRows(app, p.boundary, p.boundaryOffset, p.pastBase);
  enumCombo(ui, "Strategy", p.strategy, {"Raster", "Offset"});
  // Each strategy has one row of its own; the value behind the hidden row is kept for when the
  // user switches back.
  if (p.strategy == fsOffset) enumChoiceRow(ui, p.direction, {"Climb", "Conventional"});
  if (p.strategy == fsRaster) numberRow(ui, "Raster angle", p.rasterAngle, 0, 360, 15, 1, "°", w);
  lengthField(app, "Allowance", p.allowance, 0, 100, 3, w);
  tickBox(ui, "Rest machining", form.rest);
  missingReliefWarning(app);
}

void textureFields(AppState& app, const Tool& tool) {
  UiContext& ui = *app.ui;
  ToolpathParams& form = app.toolpathForm;
  TextureParams& p = form.texture;
  const double w = formLabelWidth(ui);
  // A texture never set up (or stored so) starts from the defaults.
  if (!(p.maxDepth > 0)) p = defaultTextureParams();
  lengthField(app, "Start depth", p.startDepth, 0, 1000, 3, w);
  lengthField(app, "Min cut depth", p.minDepth, 0, 1000, 3, w);
  // The lower bound of 0.01 stays above 0, because a maximum depth of 0 is what marks a texture as
  // never set up and brings the defaults back.
  lengthField(app, "Max cut depth", p.maxDepth, 0.01, 1000, 3, w);
  surfaceOptions(app, true);
  toolSection(app, "Tool", form.toolIdx, 1, false);
  if (tool.kind != tkBallNose) formWarning(ui, "A ball nose gives the softest scoops.", icInfo);
  separator(ui);
  lengthField(app, "Min cut length", p.minLength, 0.5, 10000, 2, w);
  lengthField(app, "Max cut length", p.maxLength, 0.5, 10000, 2, w);
  numberRow(ui, "Max overlap", p.maxOverlap, 0, 95, 5, 0, "%", w);
  numberRow(ui, "Variation", p.variation, 0, 100, 10, 0, "%", w);
  numberRow(ui, "Angle", p.angle, 0, 360, 15, 1, "°", w);
  separator(ui);
  tickBox(ui, "Use selected closed vectors as boundary", p.useSelection);
  lengthField(app, "Boundary offset", p.boundaryOffset, 0, 1000, 2, w);
  // The row edits a double, so the whole-number seed goes out through a copy and is cut back only
  // when the row reports a change: 12.7 is stored as 12.
  double seed = static_cast<double>(p.seed);
  if (numberRow(ui, "Random seed", seed, 1, 1000000000, 1, 0, {}, w))
    p.seed = static_cast<std::int64_t>(std::trunc(seed));
}

}  // namespace torlen
