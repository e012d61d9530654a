/*
 * Draws the forms that resize, move, rotate and mirror the selected components, and passes the
 * other component features on to shared forms. componentForms is the way in: it checks the active
 * feature, collects the selected ids once and hands them to one form. The forms are drawn anew
 * each frame, so typed values live in app.componentEdits and app.transform. The size fields are
 * refilled only when a key built from the selection, the relief generation and the unit mode
 * changes; otherwise they would overwrite the user's typing.
 */
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "commands/components/components.h"
#include "commands/edit/edit.h"
#include "commands/edit/vectors/vectors.h"
#include "commands/end_tool.h"
#include "commands/objects.h"
#include "commands/tools/components/transforms.h"
#include "document/units.h"
#include "panels/anchor_picker.h"
#include "panels/components/components.h"
#include "panels/components/components_steps.h"
#include "panels/form_frame.h"
#include "panels/transform_subforms.h"
#include "state/app_state.h"
#include "state/units/units.h"
#include "ui/widgets/widgets.h"

namespace torlen {

namespace {

std::string formLength(const AppState& app, double mm) { return formatLength(app.doc->job, mm, 2); }

// Splits the row into equal halves after taking off one gap, so 206 px with a gap of 6 gives two
// columns of 100. The clamp keeps the columns from going negative in a panel narrower than the
// gap. The first choice stands for 0 in value, the second for 1.
void twoChoices(UiContext& ui, const char* first, const char* second, std::int64_t& value) {
  const double half = std::max(0.0, (availableWidth(ui) - gapPx(ui)) / 2);
  row(ui, rowPx(ui), {half, half});
  choice(ui, first, value, 0);
  choice(ui, second, value, 1);
  endRow(ui);
}

// Works in a fixed order: measure the selection if its key changed, draw the mode choice, refill
// the fields if needed, then draw them and link their proportions. The measured size has to be
// current before the refill, which copies it.
void componentSizeForm(AppState& app, const std::vector<std::int64_t>& ids) {
  UiContext& ui = *app.ui;
  formHeader(app, "Component Size",
             "Sets the width, depth and height of the selected components, or gives them the "
             "size of the object selected last. The anchor is the point of their box that stays "
             "put. The handles of the selection box do the same by hand.");
  comboRow(ui, "Scale to", app.drawingForms.scaleTo, {"Size or percent", "Last selected object"}, 2,
           62 * ui.scale);
  // Returning here skips this form's own fields and footer, so the two ways of scaling never draw
  // together.
  if (app.drawingForms.scaleTo == 1) {
    scaleToLastForm(app, true);
    return;
  }
  ComponentPanelEdits& edits = app.componentEdits;
  ComponentSelectionState& sel = app.componentSelection;
  if (ids.empty()) {
    iconParagraph(ui, "Select a component first.", icInfo);
  } else {
    // Ids 4 and 9 at generation 12 give "4,9,:12"; the commas keep ids 1 and 23 apart from 12 and
    // 3. The generation is part of the key so that a changed relief is measured again even when
    // the same components stay selected.
    std::string key;
    for (const std::int64_t id : ids) key += std::to_string(id) + ",";
    key += ":" + std::to_string(app.relief->generation);
    if (key != edits.selectionKey) {
      edits.selectionKey = key;
      const ComponentSize3D size = selectionSize3D(app);
      edits.selWidth = size.width;
      edits.selDepth = size.depth;
      edits.selHeight = size.height;
    }
    label(ui,
          "Selection: " + formLength(app, edits.selWidth) + " x " +
              formLength(app, edits.selDepth) + " x " + formLength(app, edits.selHeight),
          0, 0, true, false, {});
    // A click changes only this local copy. The mode is part of the key handed to
    // reloadSizeFields, so switching it changes the key, and that call then stores edits.percent
    // and refills the fields before the branch below reads it.
    std::int64_t mode = edits.percent ? 1 : 0;
    twoChoices(ui, "Size", "Percent", mode);
    reloadSizeFields(edits, edits.selectionKey + std::to_string(mode), mode == 1);
    const double labelWidth = 90 * ui.scale;
    // The items point into edits instead of holding copies, so a value changed through them lands
    // in the fields that Apply reads. The third entry is the reference size: 100 in percent mode,
    // the measured size otherwise, and 0 for the height when proportions skip Z.
    std::vector<ProportionItem> items(3);
    if (edits.percent) {
      items[0] = {"Width (X)", &edits.width, 100, false};
      items[1] = {"Depth (Y)", &edits.depth, 100, false};
      items[2] = {"Height (Z)", &edits.depthZ, sel.proportionsSkipZ ? 0.0 : 100.0, false};
      for (ProportionItem& item : items)
        item.changed =
            numberRow(ui, item.label, *item.value, 0.001, 1000000, 1, 3, "%", labelWidth);
    } else {
      items[0] = {"Width (X)", &edits.width, edits.selWidth, false};
      items[1] = {"Depth (Y)", &edits.depth, edits.selDepth, false};
      items[2] = {"Height (Z)", &edits.depthZ, sel.proportionsSkipZ ? 0 : edits.selHeight, false};
      items[0].changed = lengthField(app, "Width (X)", edits.width, 0.01, 100000, 3, labelWidth);
      items[1].changed = lengthField(app, "Depth (Y)", edits.depth, 0.01, 100000, 3, labelWidth);
      items[2].changed = lengthField(app, "Height (Z)", edits.depthZ, 0.001, 100000, 3, labelWidth);
    }
    // Runs after the fields are drawn because it needs their changed flags from this frame.
    linkProportions(app, edits.formLastEdited, items, 3, sel.keepProportions, !edits.percent);
    proportionsBox(app, edits.formLastEdited, items, 3, !edits.percent);
    label(ui, "Anchor", 0, 0, false, true, {});
    anchorPicker(app, app.transform.componentScaleAnchor);
  }
  const FormFooter footer = formFooter(app, "Apply", true, false);
  // Apply stays clickable with nothing selected, so the test on ids is what stops an empty
  // command. sizeFormTarget turns percentages into lengths first, so setComponentSize receives
  // lengths in both modes.
  if (footer.actionClicked && !ids.empty())
    setComponentSize(app, ids, sizeFormTarget(edits), sel.keepProportions,
                     app.transform.componentScaleAnchor, !sel.proportionsSkipZ);
  if (footer.closeClicked) endTool(app);
}

// X and Y share the same two fields in both modes, so switching keeps the typed numbers but
// changes their meaning from a position to a distance. The anchor is offered only for an absolute
// move, where it matters which point of the box lands on the position.
void moveComponentsForm(AppState& app, const std::vector<std::int64_t>& ids) {
  UiContext& ui = *app.ui;
  formHeader(app, "Move Components",
             "Moves the selected components to an exact position, or by an exact distance (drag "
             "them in either view for a free move; shift locks an axis, arrow keys nudge).");
  const ComponentBox box = selectedComponentsBox(app);
  if (ids.empty())
    iconParagraph(ui, "Select a component first.", icInfo);
  else if (box.valid)
    label(ui,
          "Selection: " + formLength(app, box.maxX - box.minX) + " x " +
              formLength(app, box.maxY - box.minY),
          0, 0, true, false, {});
  ComponentPanelEdits& edits = app.componentEdits;
  std::int64_t relative = edits.moveRelative ? 1 : 0;
  twoChoices(ui, "Absolute", "Relative", relative);
  edits.moveRelative = relative == 1;
  lengthField(app, "X", edits.moveX, -100000, 100000, 3, 60 * ui.scale);
  lengthField(app, "Y", edits.moveY, -100000, 100000, 3, 60 * ui.scale);
  if (!edits.moveRelative) {
    label(ui, "Anchor", 0, 0, false, true, {});
    anchorPicker(app, edits.moveAnchor);
  }
  const FormFooter footer = formFooter(app, "Apply", true, false);
  if (footer.actionClicked && !ids.empty())
    moveComponentsTo(
        app, ids,
        ComponentMoveSettings{edits.moveX, edits.moveY, edits.moveRelative, edits.moveAnchor});
  if (footer.closeClicked) endTool(app);
}

// There is no Apply here: each of the two buttons runs its rotation at once, and the form stays
// open for another turn.
void rotateComponentsForm(AppState& app, const std::vector<std::int64_t>& ids) {
  UiContext& ui = *app.ui;
  formHeader(app, "Rotate Components",
             "Turns the selected components about their centre by the angle (groups turn as "
             "one). Quarter turns are exact; other angles resample the component.");
  if (ids.empty()) iconParagraph(ui, "Select a component first.", icInfo);
  double& angle = app.componentEdits.rotateAngle;
  // An angle of 0 counts as not set yet and becomes a quarter turn, so the buttons never send a
  // rotation by nothing.
  if (angle == 0) angle = 90;
  numberRow(ui, "Angle", angle, 0.01, 360, 1, 2, "deg", 100 * ui.scale);
  const double half = std::max(0.0, (availableWidth(ui) - gapPx(ui)) / 2);
  row(ui, rowPx(ui), {half, half});
  const bool cw = button(ui, "Rotate CW", bkNormal, icNone, 0, ids.empty());
  const bool ccw = button(ui, "Rotate CCW", bkNormal, icNone, 0, ids.empty());
  endRow(ui);
  // Clockwise is the negative direction: with 45 in the field, Rotate CW sends -45 and Rotate CCW
  // sends 45.
  if (cw) transformComponents(app, ids, "rotate", -angle, true);
  if (ccw) transformComponents(app, ids, "rotate", angle, true);
  if (formFooter(app, "", false, false).closeClicked) endTool(app);
}

}  // namespace

// The early return protects typed values from frame to frame while the key stays the same. On a
// new key the fields restart at 100 percent or at the measured size, so selWidth, selDepth and
// selHeight must be up to date before the call.
void reloadSizeFields(ComponentPanelEdits& edits, const std::string& fieldKey, bool percent) {
  if (fieldKey == edits.fieldKey) return;
  edits.fieldKey = fieldKey;
  edits.percent = percent;
  if (percent) {
    edits.width = edits.depth = edits.depthZ = 100;
  } else {
    edits.width = edits.selWidth;
    edits.depth = edits.selDepth;
    edits.depthZ = edits.selHeight;
  }
}

// Percentages apply to the measured size: a selection 80 wide with 150 in the width field gives 80
// * 150 / 100 = 120. In length mode the fields are the target as they stand.
ComponentSize3D sizeFormTarget(const ComponentPanelEdits& edits) {
  if (!edits.percent) return {edits.width, edits.depth, edits.depthZ};
  return {edits.selWidth * edits.width / 100, edits.selDepth * edits.depth / 100,
          edits.selHeight * edits.depthZ / 100};
}

// The first switch decides whether the feature belongs here, the second draws it. A new component
// feature has to be added to the first switch, or it returns false before reaching a form.
bool componentForms(AppState& app) {
  const FeatureKey feature = app.dock.activeFeature;
  switch (feature) {
    case fkCompSize:
    case fkCompMove:
    case fkCompAlign:
    case fkCompRotate:
    case fkCompMirror:
    case fkCompCut:
    case fkSmoothComponents:
    case fkReduceHeight:
    case fkTiltFade:
      break;
    default:
      return false;
  }
  // Still returns true, because the feature belongs here even when there is nothing to draw with.
  // The forms dereference both pointers without testing them again.
  if (!app.ui || !app.doc) return true;
  const std::vector<std::int64_t> ids = selectedComponentIds(app);
  switch (feature) {
    case fkCompSize:
      componentSizeForm(app, ids);
      break;
    case fkCompMove:
      moveComponentsForm(app, ids);
      break;
    case fkCompAlign:
      alignForm(app, true);
      break;
    case fkCompRotate:
      rotateComponentsForm(app, ids);
      break;
    case fkCompMirror: {
      // Held by reference, so the settings passed to mirrorComponents are read after flipForm has
      // run.
      const TransformSettings& flip = app.transform;
      if (flipForm(app, "Mirror Components", !ids.empty()))
        mirrorComponents(app, ids, flip.flipDirection, flip.flipAbout, flip.flipCopy);
      break;
    }
    // Only cutting, smoothing, height reduction and tilt or fade arrive here, since the first
    // switch has turned away everything else.
    default:
      componentReshapeForm(app);
      break;
  }
  return true;
}

}  // namespace torlen
