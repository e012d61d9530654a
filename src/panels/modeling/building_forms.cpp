/*
 * Draws the forms for building 3D components: a shape from closed vectors, a two rail sweep, an
 * extrusion and a relief from an image. The widgets edit parameters held in AppState directly, so
 * entries last from frame to frame and the commands find them there. Each form ends in a footer
 * whose action click runs the command and whose close click ends the tool. The forms use app.ui
 * unchecked, so they may be called only while there is a UI.
 */
#include <string>
#include <vector>

#include "commands/components/build/build.h"
#include "commands/components/components.h"
#include "commands/end_tool.h"
#include "commands/toolpaths/toolpath_commands.h"
#include "document/document.h"
#include "document/units.h"
#include "imaging/bitmap.h"
#include "panels/form_frame.h"
#include "panels/modeling/modeling_forms.h"
#include "state/app_state.h"
#include "state/units/units.h"
#include "ui/widgets/widgets.h"

namespace torlen {

namespace {

constexpr double kHeightRange = 1000;  // mm, either way

// A combo bound to a byte field, written back only in the frame it changed.
void byteCombo(UiContext& ui, std::string_view label, std::uint8_t& field,
               const std::vector<std::string>& items, double labelWidth) {
  // The combo needs a 64-bit value, so the field goes through a copy. A list may have 256 items at
  // most, or the index would not fit the byte.
  std::int64_t v = field;
  if (comboRow(ui, label, v, items, static_cast<int>(items.size()), labelWidth))
    field = static_cast<std::uint8_t>(v);
}

// The small dimmed explanation under the pick lists.
void note(UiContext& ui, std::string_view text) {
  paragraph(ui, text, true, smallTextPx(ui) + 1, {});
}

// The command gets only the app and must find its input there. Its result is dropped: after Apply
// the form stays open, and only a close click ends the tool.
void applyAndClose(AppState& app, bool (*command)(AppState&)) {
  const FormFooter footer = formFooter(app, "Apply", true, false);
  if (footer.actionClicked) command(app);
  if (footer.closeClicked) endTool(app);
}

}  // namespace

void createShapeForm(AppState& app) {
  UiContext& ui = *app.ui;
  const double column = 100 * ui.scale;
  ShapeParams& shape = app.modelingForms.shape;
  formHeader(app, "Create Shape", "Builds a 3D component from the selected closed vectors.");
  // The item's position is the stored value, so Flat is 0, Round 1 and Angled 2. Reordering the
  // names would change what a stored profile means.
  byteCombo(ui, "Profile", shape.profile, {"Flat", "Round", "Angled"}, column);
  const bool flat = shape.profile == 0;
  // From 1 to 89 degrees, so the side can be neither level nor upright.
  if (!flat) numberRow(ui, "Angle", shape.angle, 1, 89, 5, 1, "°", column);
  lengthField(app, "Base height", shape.baseHeight, -kHeightRange, kHeightRange, 3, column);
  // The drop-down and the length field are both labelled "Height": the drop-down's id is made
  // apart so that the field keeps its own state.
  if (!flat) {
    pushId(ui, "limit");
    byteCombo(ui, "Height", shape.heightLimit,
              {"No limit", "Limit to height", "Scale to exact height"}, column);
    popId(ui);
  }
  // A flat shape may have a negative height and so go downwards, but the other profiles start at
  // 0.001, which rules out zero as a limit or as a height to scale to. With "No limit" the field
  // is hidden and its value kept.
  if (flat || shape.heightLimit != 0)
    lengthField(app, "Height", shape.height, flat ? -kHeightRange : 0.001, kHeightRange, 3, column);
  const FormFooter footer = formFooter(app, "Apply", true, false);
  if (footer.actionClicked) createShape(app, shape);
  if (footer.closeClicked) endTool(app);
}

void sweepForm(AppState& app) {
  UiContext& ui = *app.ui;
  SweepPicks& picks = app.sweepPicks;
  formHeader(app, "Two Rail Sweep",
             "Sweeps cross sections between two rail vectors. Select a vector in the 2D view, "
             "then assign it with the buttons.");
  // Placed above the pick lists, so the rails and sections it assigns show in them in the same
  // frame.
  if (button(ui, "Use selection in order")) useSelectionInOrder(app);
  // An id of 0 stands for no pick and must become an empty list; passed on as it is, it would look
  // like one picked curve.
  const auto single = [](std::int64_t id) {
    return id == 0 ? std::vector<std::int64_t>{} : std::vector<std::int64_t>{id};
  };
  curvePickList(app, "Rail 1", prRail1, single(picks.rail1));
  curvePickList(app, "Rail 2", prRail2, single(picks.rail2));
  curvePickList(app, "Cross sections", prCrossSections, picks.crossSections);
  // The check runs again in each frame, so its notes follow the picks as they change.
  pickNotes(app, checkSweep(app));
  note(ui,
       "The section's width is fitted between the rails; its height is measured from the line "
       "between its end points. Several sections are spread along the rails in their order and "
       "the shape blends from one to the next.");
  tickBox(ui, "Scale height with rail distance", picks.sweep.scaleWithWidth);
  tickBox(ui, "Sharp corners", picks.sweep.sharpCorners);
  lengthField(app, "Base height", picks.sweep.baseHeight, -kHeightRange, kHeightRange, 3,
              100 * ui.scale);
  applyAndClose(app, twoRailSweep);
}

void extrudeForm(AppState& app) {
  UiContext& ui = *app.ui;
  // The same state as the sweep form uses, but other fields: one crossSection here, a list of
  // crossSections there, so neither form overwrites the other's picks.
  SweepPicks& picks = app.sweepPicks;
  formHeader(app, "Extrude",
             "Extrudes a cross section along one or more drive curves at its drawn size.");
  curvePickList(app, "Drive curves", prDriveCurve, picks.driveCurves);
  const std::vector<std::int64_t> section = picks.crossSection == 0
                                                ? std::vector<std::int64_t>{}
                                                : std::vector<std::int64_t>{picks.crossSection};
  curvePickList(app, "Cross section", prCrossSection, section);
  pickNotes(app, {});
  note(ui,
       "The section's width becomes the width of the extrusion, centred on the drive curve; its "
       "low-x side lies to the left of the curve's direction.");
  tickBox(ui, "Sharp corners", picks.extrude.sharpCorners);
  lengthField(app, "Base height", picks.extrude.baseHeight, -kHeightRange, kHeightRange, 3,
              100 * ui.scale);
  applyAndClose(app, extrude);
}

void imageComponentForm(AppState& app) {
  UiContext& ui = *app.ui;
  const double column = 110 * ui.scale;
  ImageComponentOptions& options = app.modelingForms.image;
  formHeader(app, "Component from Image",
             "Turns the selected image into a relief: light pixels high, dark pixels low (or "
             "inverted).");
  // Looked up in each frame, so selecting another image changes the label and the Apply button
  // while the form is open.
  const DocObjectPtr image = selectedImage(app);
  if (image) {
    const JobSetup& job = app.doc->job;
    // An image object may lack its bitmap; its size then reads 0 x 0 px, while the size on the job
    // is still shown.
    const std::int64_t pw = image->bitmap ? image->bitmap->width : 0;
    const std::int64_t ph = image->bitmap ? image->bitmap->height : 0;
    label(ui,
          image->name + "  (" + std::to_string(pw) + " x " + std::to_string(ph) + " px over " +
              formatLength(job, image->size.x, 1) + " x " + formatLength(job, image->size.y, 1) +
              ")",
          0, 0, true, false, {});
  } else {
    iconParagraph(ui, "Select an image in the 2D view first (File > Import Image).", icInfo);
  }
  // Height must be above zero, whereas the base height may lie on either side of it and smoothing
  // may be 0.
  lengthField(app, "Height", options.height, 0.001, kHeightRange, 3, column);
  lengthField(app, "Base height", options.baseHeight, -kHeightRange, kHeightRange, 3, column);
  lengthField(app, "Smoothing", options.blurRadius, 0, kHeightRange, 2, column);
  tickBox(ui, "Invert (dark pixels high)", options.invert);
  tickBox(ui, "Transparent pixels leave no material", options.alphaCutout);
  // Apply depends on a selected image here; the other forms pass true and leave it on.
  const FormFooter footer = formFooter(app, "Apply", image != nullptr, false);
  if (footer.actionClicked) componentFromImage(app, options);
  if (footer.closeClicked) endTool(app);
}

}  // namespace torlen
