/*
 * Draws the form fields of the laser cut, fill and picture kinds, bound by reference to their
 * records in app.toolpathForm. Each of the three starts with the tool row and ends with the focus
 * rows and laserFocusSection. The widgets write their values as they are drawn, so a tick or combo
 * decides in the same pass whether the rows below it appear. Hiding a row does not reset its
 * value, which returns when the row does.
 */
#include <string>

#include "commands/toolpaths/toolpath_commands.h"
#include "document/document.h"
#include "imaging/bitmap.h"
#include "panels/toolpathform/form_rows.h"
#include "panels/toolpathform/toolpathform.h"
#include "state/app_state.h"
#include "state/units/units.h"
#include "ui/widgets/widgets.h"

namespace torlen {

namespace {

// Draws the tool picker and, for a tool of another kind, the caller's warning. The warning blocks
// nothing: the callers go on to draw all their fields.
void laserToolRow(AppState& app, const Tool& tool, std::string_view warning) {
  toolSection(app, "Laser", app.toolpathForm.toolIdx, 1, false);
  if (tool.kind != tkLaser) formWarning(*app.ui, warning, icWarning);
}

// Shared by the three laser kinds so that they keep the same limits. The offset may go to either
// side of 0, the depth may not be negative.
void focusRows(AppState& app, double& zOffset, double& simDepth) {
  const double w = formLabelWidth(*app.ui);
  lengthField(app, "Focus offset", zOffset, -100, 100, 2, w);
  lengthField(app, "Preview depth", simDepth, 0, 1000, 2, w);
}

}  // namespace

// Names the selected image with its size in pixels and in job lengths, or asks for one. The photo
// V-carve form uses it too.
void selectedImageLine(AppState& app) {
  UiContext& ui = *app.ui;
  const DocObjectPtr image = selectedImage(app);
  // An image object without its bitmap gets the same prompt as no image; the return keeps the
  // reads below from following a null pointer.
  if (!image || !image->bitmap) {
    formWarning(ui, "Select an image in the 2D view (File > Import Image).", icWarning);
    return;
  }
  formNote(ui, "  " + image->name + ": " + std::to_string(image->bitmap->width) + " x " +
                   std::to_string(image->bitmap->height) + " px, " +
                   jobLengthText(app, image->size.x, 1) + " x " +
                   jobLengthText(app, image->size.y, 1));
}

void laserCutFields(AppState& app, const Tool& tool) {
  UiContext& ui = *app.ui;
  LaserCutParams& p = app.toolpathForm.laserCut;
  const double w = formLabelWidth(ui);
  laserToolRow(app, tool,
               "Pick a laser tool (its diameter is the beam width, its power the default "
               "power).");
  separator(ui);
  boldLabel(ui, "Cut");
  // Each option names its enum value, so these lines can be reordered without changing what is
  // stored.
  enumChoice(ui, "On the line", p.side, csOnLine);
  enumChoice(ui, "Outside / Right", p.side, csOutside);
  enumChoice(ui, "Inside / Left", p.side, csInside);
  // Here the position is the value: the first option stores 0, the second 1. The texts must stay
  // in the order of the enum.
  enumChoiceRow(ui, p.direction, {"Climb", "Conventional"});
  intRow(ui, "Passes", "laserpasses", p.passes, 1, 100);
  tickBox(ui, "Wobble", p.wobble);
  if (p.wobble) {
    lengthField(app, "Wobble step", p.wobbleStep, 0.001, 100, 3, w);
    lengthField(app, "Wobble size", p.wobbleSize, 0.001, 100, 3, w);
  }
  tickBox(ui, "Perforate", p.perforate);
  if (p.perforate) {
    lengthField(app, "Cut length", p.perfCut, 0.01, 1000, 2, w);
    lengthField(app, "Skip length", p.perfSkip, 0.01, 1000, 2, w);
  }
  tickBox(ui, "Tabs", p.tabs);
  if (p.tabs) {
    lengthField(app, "Tab size", p.tabSize, 0.01, 100, 2, w);
    // Count and spacing only matter while the tabs are placed automatically, so they give way once
    // the positions are set by hand.
    if (!p.manualTabs) {
      tickBox(ui, "Space the tabs by distance", p.tabsBySpacing);
      if (p.tabsBySpacing) {
        lengthField(app, "Tab spacing", p.tabSpacing, 1, 10000, 1, w);
        // The same tabCount is the lower limit here and the exact number in the other branch: 4
        // typed as "Fewest tabs" shows as 4 "Tabs per shape" when spacing is unticked. The two
        // rows need their own widget ids.
        intRow(ui, "Fewest tabs", "lasertabmin", p.tabCount, 1, 100);
        intRow(ui, "Most tabs", "lasertabmax", p.tabCountMax, 1, 100);
      } else {
        intRow(ui, "Tabs per shape", "lasertabcount", p.tabCount, 1, 100);
      }
    }
    tabPositionsGroup(app, p.manualTabs, p.tabPositions.size());
    numberRow(ui, "Tab power", p.tabPower, 0, 100, 5, 0, "% (0 = beam off)", w);
    tickBox(ui, "No tabs on shapes inside others", p.skipInnerTabs);
  }
  separator(ui);
  boldLabel(ui, "Cut order");
  tickBox(ui, "Inner shapes first", p.innerFirst);
  tickBox(ui, "Shortest travel between shapes", p.shortestTravel);
  tickBox(ui, "Cut open vectors from either end", p.allowReverse);
  tickBox(ui, "Start shapes nearest the beam", p.bestStart);
  tickBox(ui, "Start shapes at a corner", p.startAtCorner);
  tickBox(ui, "Remove overlapping lines", p.removeOverlaps);
  if (p.removeOverlaps) lengthField(app, "Overlap distance", p.overlapDist, 0.001, 10, 3, w);
  separator(ui);
  focusRows(app, p.zOffset, p.simDepth);
  // Explains the preview depth, so it has to follow focusRows directly, whose last row that is.
  formNote(ui, "  (0 = through the material, preview only)");
  laserFocusSection(app, tool);
}

void laserFillFields(AppState& app, const Tool& tool) {
  UiContext& ui = *app.ui;
  LaserFillParams& p = app.toolpathForm.laserFill;
  const double w = formLabelWidth(ui);
  laserToolRow(app, tool, "Pick a laser tool.");
  separator(ui);
  // The index of the chosen item is stored as the enum value, so new patterns belong at the end of
  // the list.
  enumCombo(ui, "Fill pattern", p.pattern, {"Lines", "Offset (rings inwards)"});
  // Read after the combo, so a new pattern changes the rows below in the same draw.
  const bool lines = p.pattern == lfLines;
  if (lines) {
    numberRow(ui, "Angle", p.angle, 0, 360, 15, 1, "°", w);
    tickBox(ui, "Bidirectional (alternate the scan direction)", p.bidirectional);
    tickBox(ui, "Crosshatch (a second set at 90°)", p.crosshatch);
    tickBox(ui, "Flood fill (in sections)", p.floodFill);
  }
  tickBox(ui, "Fill each shape on its own", p.eachShape);
  tickBox(ui, "Outline the vectors as well", p.outline);
  intRow(ui, "Fill passes", "laserfillpasses", p.passes, 1, 100);
  // The step turns the lines between passes, so it needs both the line pattern and a second pass.
  if (lines && p.passes > 1)
    numberRow(ui, "Angle step", p.angleStep, -180, 180, 15, 1, "° each pass", w);
  lengthField(app, "Ramp length", p.rampLength, 0, 100, 2, w);
  formNote(ui, "  (0 = no ramp)");
  // Without a ramp there is no edge to fade, so edge power and the outer edge tick go away at 0.
  if (p.rampLength > 0) {
    numberRow(ui, "Edge power", p.minPower, 0, 100, 5, 0, "%", w);
    tickBox(ui, "Ramp the outer edge too", p.rampOuter);
  }
  separator(ui);
  focusRows(app, p.zOffset, p.simDepth);
  laserFocusSection(app, tool);
}

void laserPictureFields(AppState& app, const Tool& tool) {
  UiContext& ui = *app.ui;
  LaserPictureParams& p = app.toolpathForm.laserPicture;
  const double w = formLabelWidth(ui);
  laserToolRow(app, tool, "Pick a laser tool.");
  selectedImageLine(app);
  separator(ui);
  numberRow(ui, "Power at white", p.minPower, 0, 100, 5, 0, "%", w);
  numberRow(ui, "Power at black", p.maxPower, 0, 100, 5, 0, "%", w);
  // The lower limit keeps a gamma entered here above 0.
  numberRow(ui, "Gamma", p.gamma, 0.1, 5, 0.1, 2, {}, w);
  tickBox(ui, "Invert (burn the light areas)", p.invert);
  tickBox(ui, "Skip white runs (rapid across them)", p.skipWhite);
  tickBox(ui, "Bidirectional", p.bidirectional);
  focusRows(app, p.zOffset, p.simDepth);
  laserFocusSection(app, tool);
}

}  // namespace torlen
