/*
 * Draws the forms that move, scale, rotate, mirror and array the selected objects. Their fields
 * edit settings kept in AppState, so values outlast a frame, and the document is changed by the
 * command called when Apply is clicked. Apply is drawn even with nothing selected, and the click
 * is checked then. The move and scale forms take the selection's bounding box from the caller,
 * while the others ask the app whether anything is selected. The array forms also check how many
 * objects they would add.
 */
#include <cstdint>
#include <string>
#include <vector>

#include "commands/edit/vectors/vectors.h"
#include "commands/end_tool.h"
#include "document/selection.h"
#include "document/stock.h"
#include "document/units.h"
#include "panels/anchor_picker.h"
#include "panels/drawing/drawing.h"
#include "panels/form_frame.h"
#include "panels/transform_subforms.h"
#include "state/app/app.h"
#include "state/app_state.h"
#include "state/units/units.h"
#include "ui/widgets/widgets.h"

namespace torlen {

namespace {

// Bounds positions, offsets and gaps alike, in both directions.
constexpr double kTransformMax = 100000;  // mm

// An empty box has its minimum above its maximum. Equality counts as a box, so a vertical line
// with minX equal to maxX can still be moved or scaled.
bool hasBox(const Rect& r) { return r.minX <= r.maxX && r.minY <= r.maxY; }

// "Selection: <width> x <height>", drawn only while something is selected.
void selectionLine(AppState& app, const Rect& selection) {
  // Returning here also means that the document is not touched for an empty selection.
  if (!hasBox(selection)) return;
  const JobSetup& job = app.doc->job;
  label(*app.ui,
        "Selection: " + formatLength(job, selection.maxX - selection.minX, 2) + " x " +
            formatLength(job, selection.maxY - selection.minY, 2),
        0, 0, true, false, {});
}

// A label in a 100 s column and the integer field beside it.
void countRow(UiContext& ui, std::string_view text, std::string_view id, std::int64_t& value,
              std::int64_t min, std::int64_t max) {
  row(ui, rowPx(ui), {100 * ui.scale, -1});
  label(ui, text, 0, 0, false, false, {});
  intField(ui, id, value, min, max);
  endRow(ui);
}

// The copies an array would add, refused in the status line above kMaxArrayObjects.
bool withinCopyBound(AppState& app, std::string_view what, std::int64_t copiesPerObject) {
  const auto objects = static_cast<std::int64_t>(selectedObjects(*app.doc).size());
  // Each selected object is repeated, so the counts multiply: a 3 x 2 array adds 5 copies per
  // object, and four objects make 20 new ones. The array forms limit the per-object count to
  // 999999, which leaves ample room in 64 bits.
  const std::int64_t added = copiesPerObject * objects;
  if (added <= kMaxArrayObjects) return true;
  // The message appears just on a click with something selected, because callers place this test
  // last in their condition.
  showStatus(app, std::string(what) + ": too many copies (" + std::to_string(added) +
                      " new objects; at most " + std::to_string(kMaxArrayObjects) + ")");
  return false;
}

}  // namespace

void moveSelectionForm(AppState& app, const Rect& selection) {
  UiContext& ui = *app.ui;
  const double s = ui.scale;
  TransformSettings& t = app.transform;
  formHeader(app, "Move Selection", "");
  selectionLine(app, selection);
  // The flag is widened to an integer for the two choices and read back after the row.
  std::int64_t mode = t.moveRelative ? 1 : 0;
  row(ui, rowPx(ui), {-1, -1});
  choice(ui, "Absolute", mode, 0);
  choice(ui, "Relative", mode, 1);
  endRow(ui);
  t.moveRelative = mode == 1;
  lengthField(app, "X", t.moveX, -kTransformMax, kTransformMax, 3, 60 * s);
  lengthField(app, "Y", t.moveY, -kTransformMax, kTransformMax, 3, 60 * s);
  // The anchor matters to an absolute move, so a relative one hides the picker; the stored anchor
  // is passed along either way.
  if (!t.moveRelative) {
    label(ui, "Anchor", 0, 0, true, false, {});
    anchorPicker(app, t.moveAnchor);
  }
  const FormFooter footer = formFooter(app, "Apply", true, false);
  // A click with an empty box is ignored, and the form stays open.
  if (footer.actionClicked && hasBox(selection))
    moveSelection(app, {t.moveX, t.moveY, t.moveRelative, t.moveAnchor});
  if (footer.closeClicked) endTool(app);
}

void scaleSelectionForm(AppState& app, const Rect& selection) {
  UiContext& ui = *app.ui;
  const double s = ui.scale;
  TransformSettings& t = app.transform;
  SidePagesState& page = app.sidePages;
  formHeader(app, "Scale Selection", "");
  comboRow(ui, "Scale to", app.drawingForms.scaleTo, {"Size or percent", "Last selected object"}, 2,
           62 * s);
  // The other page takes over completely, so nothing more of this form, its footer included, is
  // drawn after it.
  if (app.drawingForms.scaleTo == 1) {
    scaleToLastForm(app, false);
    return;
  }
  selectionLine(app, selection);
  const bool selected = hasBox(selection);
  // An empty box would give negative sizes here; zero stands in for them, and linking is switched
  // off below in that case.
  const double w = selected ? selection.maxX - selection.minX : 0;
  const double h = selected ? selection.maxY - selection.minY : 0;
  std::int64_t mode = page.scaleInPercent ? 1 : 0;
  row(ui, rowPx(ui), {-1, -1});
  choice(ui, "Size", mode, 0);
  choice(ui, "Percent", mode, 1);
  endRow(ui);
  const bool percent = mode == 1;
  // The key combines the selection with the unit mode. While it is unchanged, typed values survive
  // from frame to frame; once it differs, they are loaded afresh. The text is built in a buffer
  // kept in the settings rather than in a new string each frame.
  std::string& key = t.keyBuffer;
  writeSelectionKey(app, selection, key);
  key += percent ? "true" : "false";
  // For a 50 x 20 selection, switching to Size loads 50 and 20, and switching to Percent loads 100
  // and 100. With nothing selected, Size keeps the old values, as zeros would lie below the
  // fields' minimum of 0.001.
  if (percent != page.scaleInPercent || key != t.scaleKey) {
    page.scaleInPercent = percent;
    if (percent)
      page.scaleValues = {100, 100};
    else if (selected)
      page.scaleValues = {w, h};
    // Stored even when no values were loaded, so the comparison settles after one frame.
    t.scaleKey = key;
  }
  // The items point at the two stored values, so linkProportions can reach both. Beside each
  // pointer stands the unscaled reference: 100 in percent mode, the measured size otherwise.
  std::vector<ProportionItem> items(2);
  items[0] = {"Width", &page.scaleValues.x, percent ? 100 : w, false};
  items[1] = {"Height", &page.scaleValues.y, percent ? 100 : h, false};
  if (percent) {
    items[0].changed =
        numberRow(ui, "Width", page.scaleValues.x, 0.001, 1000000, 1, 3, "%", 60 * s);
    items[1].changed =
        numberRow(ui, "Height", page.scaleValues.y, 0.001, 1000000, 1, 3, "%", 60 * s);
  } else {
    items[0].changed = lengthField(app, "Width", page.scaleValues.x, 0.001, 1000000, 3, 60 * s);
    items[1].changed = lengthField(app, "Height", page.scaleValues.y, 0.001, 1000000, 3, 60 * s);
  }
  // Ticking the box marks the side named by scaleLink as just edited, so the proportions are
  // restored at once instead of at the next edit. scaleLink is used as an index here and must be 0
  // or 1.
  if (tickBox(ui, "Keep proportions", t.scaleKeepProportions) && t.scaleKeepProportions)
    items[static_cast<std::size_t>(t.scaleLink)].changed = true;
  // Needs a selection, because without one the reference sizes in Size mode are zero and define no
  // proportion.
  linkProportions(app, t.scaleLink, items, 2, t.scaleKeepProportions && selected, !percent);
  label(ui, "Anchor", 0, 0, true, false, {});
  anchorPicker(app, t.scaleAnchor);
  const FormFooter footer = formFooter(app, "Apply", true, false);
  if (footer.actionClicked && selected)
    scaleSelection(app, {page.scaleValues.x, page.scaleValues.y, percent, t.scaleAnchor});
  if (footer.closeClicked) endTool(app);
}

void rotateSelectionForm(AppState& app) {
  UiContext& ui = *app.ui;
  const double s = ui.scale;
  TransformSettings& t = app.transform;
  formHeader(app, "Rotate Selection", "");
  numberRow(ui, "Angle", t.rotateAngle, -360, 360, 5, 2, "°", 60 * s);
  label(ui, "Pivot", 0, 0, true, false, {});
  anchorPicker(app, t.rotatePivot);
  row(ui, rowPx(ui), {-1, -1});
  // The buttons set the angle and do not add to it, so pressing +90° twice leaves 90. Nothing
  // turns until Apply; the field above was already drawn and shows the new angle in the next
  // frame.
  if (button(ui, "-90°")) t.rotateAngle = -90;
  if (button(ui, "+90°")) t.rotateAngle = 90;
  endRow(ui);
  const FormFooter footer = formFooter(app, "Apply", true, false);
  if (footer.actionClicked && selectionPresent(app))
    rotateSelection(app, {t.rotateAngle, t.rotatePivot, {}});
  if (footer.closeClicked) endTool(app);
}

// Header, fields and buttons are all left to flipForm; its true result is the signal to mirror
// with the settings as they stand.
void mirrorSelectionForm(AppState& app) {
  const TransformSettings& t = app.transform;
  // Whether anything is selected decides the notice in every frame; the box only matters to the
  // mirror, which does nothing for an empty one.
  if (flipForm(app, "Mirror Selection", anySelected(*app.doc)))
    mirrorSelection(app, t.flipDirection, t.flipAbout, t.flipCopy);
}

void arrayCopyForm(AppState& app) {
  UiContext& ui = *app.ui;
  const double s = ui.scale;
  DrawingFormState& form = app.drawingForms;
  formHeader(app, "Array Copy", "");
  // Columns and rows include the original, so 1 x 1 adds nothing and 3 x 2 adds five copies.
  countRow(ui, "Columns (X)", "cols", form.arrayColumns, 1, 1000);
  countRow(ui, "Rows (Y)", "rows", form.arrayRows, 1, 1000);
  lengthField(app, "Gap X", form.arrayGapX, -kTransformMax, kTransformMax, 3, 100 * s);
  lengthField(app, "Gap Y", form.arrayGapY, -kTransformMax, kTransformMax, 3, 100 * s);
  const FormFooter footer = formFooter(app, "Apply", true, false);
  // The order of the tests matters: withinCopyBound reports a refusal in the status line, so it
  // runs only after a click with a selection. The 1 subtracted is the original.
  if (footer.actionClicked && selectionPresent(app) &&
      withinCopyBound(app, "Array copy", form.arrayColumns * form.arrayRows - 1))
    arrayCopy(app, {form.arrayColumns, form.arrayRows, form.arrayGapX, form.arrayGapY});
  if (footer.closeClicked) endTool(app);
}

void circularArrayForm(AppState& app) {
  UiContext& ui = *app.ui;
  const double s = ui.scale;
  CircularArraySettings& circular = app.sidePages.circularArray;
  formHeader(app, "Circular Array Copy", "");
  // The count includes the original: 6 adds five copies of each object, and 2 is the smallest that
  // adds any.
  countRow(ui, "Copies", "ccount", circular.count, 2, 1000);
  numberRow(ui, "Total angle", circular.angle, -360, 360, 15, 2, "°", 100 * s);
  lengthField(app, "Centre X", circular.centreX, -kTransformMax, kTransformMax, 3, 100 * s);
  lengthField(app, "Centre Y", circular.centreY, -kTransformMax, kTransformMax, 3, 100 * s);
  // Copies the middle of the stock into the fields once: a stock from -10 to 90 gives 40. The
  // centre is a plain number afterwards and does not follow later changes to the stock.
  if (button(ui, "Use material centre")) {
    const Rect stock = stockRect(app.doc->job);
    circular.centreX = (stock.minX + stock.maxX) / 2;
    circular.centreY = (stock.minY + stock.maxY) / 2;
  }
  tickBox(ui, "Rotate copies", circular.rotate);
  const FormFooter footer = formFooter(app, "Apply", true, false);
  // The minimum is tested again on the stored count, so count - 1 is at least 1 when the bound is
  // checked.
  if (footer.actionClicked && circular.count >= 2 && selectionPresent(app) &&
      withinCopyBound(app, "Circular array", circular.count - 1))
    circularArrayCopy(app, circular);
  if (footer.closeClicked) endTool(app);
}

}  // namespace torlen
