/*
 * Draws the forms that reshape selected components: cut, smooth, reduce height, and fade or tilt.
 * componentReshapeForm picks one by the active feature, and the form is drawn anew in each frame
 * from values kept in the app state. The last three share one pattern: update the live preview,
 * show the selection and the controls, then let the footer apply the result or end the tool. Their
 * sliders write straight into app.toolForms, so a value changed in one frame reaches the preview
 * in the next. Cutting has no preview and works from the active component and the selected
 * vectors.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "commands/components/components.h"
#include "commands/components/fade_tilt.h"
#include "commands/end_tool.h"
#include "commands/tools/relief3d/model_measures.h"
#include "document/object_query.h"
#include "document/selection.h"
#include "document/units.h"
#include "panels/components/components_steps.h"
#include "panels/form_frame.h"
#include "relief/relief.h"
#include "state/app_state.h"
#include "state/units/units.h"
#include "ui/widgets/widgets.h"

namespace torlen {

namespace {

constexpr double kSliderLabelWidth = 130;  // px at UI scale 1

std::string reshapeLength(const AppState& app, double mm, int decimals = 2) {
  return formatLength(app.doc->job, mm, decimals);
}

// "n component selected", or the plural followed by the tool's own ending.
std::string selectedCount(std::size_t n, const char* pluralEnding) {
  return std::to_string(n) + (n == 1 ? std::string(" component selected")
                                     : std::string(" components selected") + pluralEnding);
}

// The slider changes the caller's value in place; in these forms that is the stored tool setting
// itself, so nothing has to be copied back.
void sliderRow(UiContext& ui, const char* text, const char* id, double& value, double min,
               double max, int decimals) {
  row(ui, rowPx(ui), {kSliderLabelWidth * ui.scale, -1});
  label(ui, text, 0, 0, false, false, {});
  slider(ui, id, value, min, max, 0, true, decimals);
  endRow(ui);
}

// One closed path with at least three vertices is enough, even if the object's other paths are
// open.
bool hasClosedShape(const DocObject& object) {
  bool found = false;
  forEachObjectPath(
      object, [&](const Path& path) { found = found || (path.closed && path.verts.size() > 2); });
  return found;
}

void cutComponentForm(AppState& app) {
  UiContext& ui = *app.ui;
  formHeader(app, "Cut Component by Vectors",
             "The part of the selected component inside the selected closed vectors becomes a "
             "new component.");
  // This counts objects and not paths, so an object with several closed outlines adds 1 to the
  // number shown.
  std::int64_t closed = 0;
  for (const DocObjectPtr& object : selectedObjects(*app.doc))
    if (hasClosedShape(*object)) ++closed;
  // Just the primary component is cut, even when several are selected.
  const ComponentRef active =
      app.relief ? findComponent(*app.relief, app.componentSelection.primary) : nullptr;
  // The hints follow the order of the work: first a component, then vectors, then closed ones. The
  // label with the name and count appears once all three are met; with a mixture of open and
  // closed vectors it counts the closed ones.
  if (!active)
    iconParagraph(ui, "Select one component (the one to cut).", icInfo);
  else if (!anySelected(*app.doc))
    iconParagraph(ui, "Also select the closed vectors to cut with.", icInfo);
  else if (closed > 0)
    label(ui, "Cutting " + active->name + " with " + std::to_string(closed) + " vector(s).", 0, 0,
          true, false, {});
  else
    iconParagraph(ui, "The selected vectors are open. Select closed vectors to cut with.", icInfo);
  // A reference into the app state, so the choice made here is still there in the next frame and
  // the next time the form opens.
  std::int64_t& mode = app.componentEdits.cutMode;
  label(ui, "The part inside the vectors", 0, 0, false, true, {});
  choice(ui, "Moves to a new component", mode, 0);
  choice(ui, "Is copied to a new component", mode, 1);
  choice(ui, "Is deleted", mode, 2);
  static const char* const kModeSentences[] = {
      "The part inside the vectors moves to the new component; the original keeps the rest.",
      "The original stays as it is; the new component is a copy of the part inside the vectors.",
      "The part inside the vectors is removed from the component; nothing new is created."};
  // The clamp protects the array lookup: a stored mode outside 0 to 2 shows the nearest sentence
  // instead of reading past the table.
  paragraph(ui,
            std::string(kModeSentences[std::clamp<std::int64_t>(mode, 0, 2)]) +
                " A group is baked into one component first.",
            true, 0, {});
  const FormFooter footer = formFooter(app, "Cut", true, false);
  // A cut leaves the tool open, so another can follow with other vectors; only Close ends it.
  if (footer.actionClicked) cutComponentByVectors(app, mode);
  if (footer.closeClicked) endTool(app);
}

void smoothComponentsForm(AppState& app) {
  UiContext& ui = *app.ui;
  ToolFormDefaults& forms = app.toolForms;
  formHeader(app, "Smooth Components",
             "Smooths the selected components, shown live in the 3D view. Apply keeps it; Close "
             "(or Esc) puts them back as they were.");
  // Runs before the controls are drawn, so it works with the strength and outline setting left by
  // the previous frame.
  updateSmoothPreview(app);
  const std::size_t n = app.componentDialogs.smooth.ids.size();
  if (n > 0)
    label(ui, selectedCount(n, ", each smoothed on its own"), 0, 0, true, false, {});
  else
    iconParagraph(ui,
                  "Select the components to smooth (Component Tree, 2D or 3D view). A group "
                  "smooths every component in it.",
                  icInfo);
  sliderRow(ui, "Smoothing strength", "smoothcomp_strength", forms.smoothStrength, 0, 100, 0);
  // The radius depends on the relief's cell size, so without a relief there is no length to show.
  if (app.relief)
    label(ui,
          "  Over about " +
              reshapeLength(app, smoothingRadiusMm(forms.smoothStrength, app.relief->cell)),
          0, 0, true, false, {});
  tickBox(ui, "Keep the outline", forms.smoothKeepOutline);
  paragraph(ui,
            forms.smoothKeepOutline
                ? "Only the inside of each component changes; its edges soften within its outline."
                : "The edges blend out into the background: the outline grows and blurs.",
            true, 0, {});
  // Written as "not greater than 0" so that a strength that is not a number disables the button
  // too, just as 0 does. Baking keeps the form open, unlike Apply.
  if (button(ui, "Bake Current Smoothing", bkNormal, icNone, 0,
             n == 0 || !(forms.smoothStrength > 0)))
    applySmooth(app, true);
  const FormFooter footer = formFooter(app, "Apply", n > 0, false);
  // The tool ends only if applying succeeded; otherwise the form stays open with its settings and
  // selection.
  if (footer.actionClicked && applySmooth(app, false)) endTool(app);
  if (footer.closeClicked) endTool(app);
}

void reduceHeightForm(AppState& app) {
  UiContext& ui = *app.ui;
  ToolFormDefaults& forms = app.toolForms;
  formHeader(app, "Reduce Height",
             "Makes the selected components lower, their bottoms staying put, while their "
             "surface details keep their size, shown live in the 3D view. Apply keeps it; Close "
             "(or Esc) puts them back as they were.");
  updateReduceHeightPreview(app);
  const std::size_t n = app.componentDialogs.reduceHeight.ids.size();
  if (n > 0)
    label(ui, selectedCount(n, ", each lowered on its own"), 0, 0, true, false, {});
  else
    iconParagraph(ui,
                  "Select the components to lower (Component Tree, 2D or 3D view). A group "
                  "lowers every component in it.",
                  icInfo);
  sliderRow(ui, "New height", "reduceh_percent", forms.reduceHeightPercent, 5, 100, 0);
  // The tallest top is asked for only when something is selected, so the line can't show a height
  // for an empty selection.
  if (n > 0)
    label(ui, reduceHeightLine(app, reduceHeightMaxTop(app), forms.reduceHeightPercent), 0, 0, true,
          false, {});
  sliderRow(ui, "Keep details up to", "reduceh_detail", forms.reduceKeepDetail, 0.5, 25, 1);
  paragraph(ui,
            "Bumps and carving smaller than about " +
                reshapeLength(app, forms.reduceKeepDetail, 1) +
                " keep their full height; only the larger shape is squashed. Larger values keep "
                "more of the shape's relief.",
            true, 0, {});
  paragraph(ui, "The bottom of each component stays where it is and its top comes down.", true, 0,
            {});
  bool fitModel = false;
  // A click on the link is remembered rather than acted on at once, so that the footer is still
  // drawn and the form is complete in this frame.
  if (!modelFitWarning(app).empty())
    fitModel = !iconParagraph(ui,
                              "The model does not fit the material. Fit the model to the "
                              "material instead.",
                              icWarning,
                              {{"Fit the model to the material",
                                "#Lower the model until it fits, keeping its details"}})
                    .empty();
  const FormFooter footer = formFooter(app, "Apply", n > 0, false);
  // This tool is ended before the fitting one begins, so the two aren't active together. The
  // return keeps the Apply and Close handling below from running on a tool that has already ended.
  if (fitModel) {
    endTool(app);
    beginFitModel(app);
    return;
  }
  if (footer.actionClicked && applyReduceHeight(app)) endTool(app);
  if (footer.closeClicked) endTool(app);
}

void fadeTiltForm(AppState& app) {
  UiContext& ui = *app.ui;
  ToolFormDefaults& forms = app.toolForms;
  // Taken before the two choices are drawn, so in the frame of a click the title and description
  // still name the old mode, while everything below the choices uses the new one.
  const bool tilt = forms.fadeTiltMode == 1;
  const std::string description =
      std::string(tilt ? "Sinks" : "Flattens") +
      " the selected components from the start point to the end point, to blend them into the "
      "background, shown live in the 3D view. Done bakes it in; Close (or Esc) puts them back as "
      "they were.";
  formHeader(app, tilt ? "Tilt Components" : "Fade Components", description);
  updateFadeTiltPreview(app);
  std::int64_t mode = forms.fadeTiltMode;
  const double half = std::max(0.0, (availableWidth(ui) - gapPx(ui)) / 2);
  row(ui, rowPx(ui), {half, half});
  choice(ui, "Fade", mode, 0);
  choice(ui, "Tilt", mode, 1);
  endRow(ui);
  // Stored at once, so the next frame's preview and title follow the click.
  forms.fadeTiltMode = static_cast<std::uint8_t>(mode);
  paragraph(ui,
            mode == 1 ? "Tilt: the components sink as if tipped over, keeping their details; what "
                        "goes below the bottom is gone."
                      : "Fade: heights shrink towards the bottom, the shape keeps its form but "
                        "gets flatter.",
            true, 0, {});
  const std::size_t n = app.componentDialogs.fadeTilt.ids.size();
  if (n > 0)
    label(ui, selectedCount(n, ", changed together"), 0, 0, true, false, {});
  else
    iconParagraph(ui,
                  std::string("Select the components to ") + (mode == 1 ? "tilt" : "fade") +
                      " (Component Tree, 2D or 3D view). A group changes every component in it.",
                  icInfo);
  sliderRow(ui, "Amount", "tiltfade_amount", forms.fadeAmount, 0, 100, 0);
  if (n > 0)
    label(ui, fadeTiltLine(app, mode == 1, forms.fadeAmount, fadeTiltMaxHeight(app)), 0, 0, true,
          false, {});
  tickBox(ui, "Smooth blend", forms.fadeSmoothBlend);
  paragraph(ui,
            forms.fadeSmoothBlend
                ? "Eases in after the start point and out before the end point, with no crease "
                  "at either."
                : "A straight slope from the start point to the end point.",
            true, 0, {});
  space(ui, 4 * ui.scale);
  label(ui, "Start and end points", 0, 0, false, true, {});
  paragraph(ui,
            "Drag them in the 2D or 3D view (drag the line between them to move both). Nothing "
            "changes before the start point; everything past the end point gets the full amount. "
            "Close together: a sharp change; far apart: a gentle one.",
            true, 0, {});
  // The fields edit the stored line directly; there is no separate step to accept typed
  // coordinates.
  FadeDirectionLine& line = app.fadeLine;
  const double labelWidth = 70 * ui.scale;
  lengthField(app, "Start X", line.start.x, -100000, 100000, 2, labelWidth);
  lengthField(app, "Start Y", line.start.y, -100000, 100000, 2, labelWidth);
  lengthField(app, "End X", line.end.x, -100000, 100000, 2, labelWidth);
  lengthField(app, "End Y", line.end.y, -100000, 100000, 2, labelWidth);
  // The straight distance between the points: from 0, 0 to 30, 40 it is 50 mm.
  const double blend = std::hypot(line.end.x - line.start.x, line.end.y - line.start.y);
  // Points closer than a millionth of a millimetre count as one, since they give no direction to
  // fade along. The negated test also catches a distance that is not a number.
  if (!(blend >= 1e-6))
    iconParagraph(ui, "The start and end points are in the same place: move one of them.",
                  icWarning);
  else
    label(ui, "  Blend length " + reshapeLength(app, blend), 0, 0, true, false, {});
  // The clicks are collected first and handled after the row is closed. Swapping exchanges the
  // points whole, which reverses the direction and keeps the blend length; resetting needs a
  // selection.
  row(ui, rowPx(ui), {half, half});
  const bool swap = button(ui, "Swap Points");
  const bool reset = button(ui, "Reset Points", bkNormal, icNone, 0, n == 0);
  endRow(ui);
  if (swap) std::swap(line.start, line.end);
  if (reset) resetFadeTiltLine(app);
  const FormFooter footer = formFooter(app, "Done", n > 0, false);
  // As with the other previews, a failed apply keeps the form open, while Close ends the tool
  // whatever the state.
  if (footer.actionClicked && applyFadeTilt(app)) endTool(app);
  if (footer.closeClicked) endTool(app);
}

}  // namespace

// The square makes the lower part of the slider finer: at 50 the radius is 12 x 0.25 = 3 cells, a
// quarter of the 12 cells at 100. On cells of 0.2 mm that is 0.6 mm against 2.4 mm.
double smoothingRadiusMm(double strength, double cell) {
  const double s = std::isnan(strength) ? 0 : std::clamp(strength, 0.0, 100.0) / 100;
  return 12 * s * s * cell;
}

// The length uses the exact percentage, and only the number in brackets is rounded. A tallest top
// of 12 mm at 50 becomes 6 mm; at 62.6 it becomes 7.51 mm and the bracket shows 63 %.
std::string reduceHeightLine(const AppState& app, double tallest, double percent) {
  return "  " + reshapeLength(app, tallest) + " becomes " +
         reshapeLength(app, tallest * percent / 100) + " (" + std::to_string(std::lround(percent)) +
         " %)";
}

std::string fadeTiltLine(const AppState& app, bool tilt, double amount, double height) {
  const double a = std::isnan(amount) ? 0 : std::clamp(amount, 0.0, 100.0);
  // The full amount as a share of the tallest height: 25 on a height of 8 mm gives 2 mm lower.
  if (tilt) return "  Past the end point: " + reshapeLength(app, a / 100 * height) + " lower";
  return "  Past the end point: " + std::to_string(std::lround(100 - amount)) + " % of the height";
}

// Expects the ui and the document to be present, as the forms use them unchecked; the relief may
// be absent in the cut and smooth forms, which test for it.
void componentReshapeForm(AppState& app) {
  switch (app.dock.activeFeature) {
    case fkCompCut:
      cutComponentForm(app);
      break;
    case fkSmoothComponents:
      smoothComponentsForm(app);
      break;
    case fkReduceHeight:
      reduceHeightForm(app);
      break;
    case fkTiltFade:
      fadeTiltForm(app);
      break;
    // A feature that isn't one of these four draws nothing here.
    default:
      break;
  }
}

}  // namespace torlen
