/*
 * Draws the scale, flip and align parts of the transform forms and passes their clicks on to the
 * commands. In each call a form works out the selection count and the reference box, draws its
 * texts and choices over app.transform, and then acts on the clicks reported back. Scaling and
 * aligning share one search for the object selected last, and a zero count or an empty box stops
 * them. Flipping is left to the caller.
 */
#include "panels/transform_subforms.h"

#include <algorithm>
#include <string>

#include "commands/edit/edit.h"
#include "commands/edit/vectors/vectors.h"
#include "commands/end_tool.h"
#include "document/object_query.h"
#include "document/selection.h"
#include "document/stock.h"
#include "document/units.h"
#include "panels/anchor_picker.h"
#include "panels/form_frame.h"
#include "relief/relief.h"
#include "state/app_state.h"
#include "ui/widgets/widgets.h"

namespace torlen {

namespace {

// The comparisons are negated so that a NaN edge makes the box empty too; a box of no width (minX
// == maxX) is not empty.
bool emptyBox(const Rect& r) { return !(r.minX <= r.maxX) || !(r.minY <= r.maxY); }

std::int64_t selectedCount(const AppState& app, bool components) {
  if (components) return static_cast<std::int64_t>(app.componentSelection.ids.size());
  return static_cast<std::int64_t>(selectedObjects(*app.doc).size());
}

// pickedComponent can outlast its place in the selection, so the id counts only while
// componentSelection still lists it.
ComponentRef selectedLastComponent(const AppState& app) {
  const std::int64_t id = app.view.pickedComponent;
  const std::vector<std::int64_t>& ids = app.componentSelection.ids;
  if (id == 0 || !app.relief || std::find(ids.begin(), ids.end(), id) == ids.end()) return {};
  return findComponent(*app.relief, id);
}

}  // namespace

// Finds a candidate of each kind, then chooses. The component wins if it was picked last or if no
// selected vector is left to rival it. On the vector form it needs no second object: one selected
// vector can take its size from a component.
FormReference lastSelectedReference(AppState& app, bool components) {
  FormReference reference;
  if (!app.doc) return reference;
  const ComponentRef component = selectedLastComponent(app);
  DocObjectPtr object;
  if (const std::int64_t id = lastSelectedId(*app.doc); id != 0) {
    object = objectById(*app.doc, id);
    if (object && !object->selected) object = nullptr;
  }
  const bool objectPickedLast = !app.view.componentPickedLast && object;
  if (component && !objectPickedLast) {
    // A lone component would be its own reference, so the result stays empty; the vector is not
    // tried instead.
    if (components && app.componentSelection.ids.size() < 2) return reference;
    reference.box = componentFootprint(app, *component);
    reference.name = component->name;
    reference.componentId = component->id;
    return reference;
  }
  // On the component form one vector is enough, as it is not among the things changed; on the
  // vector form another must remain besides it.
  if (object && (components || selectedCount(app, false) >= 2)) {
    reference.box = objectBounds(*object);
    reference.name = object->name;
    reference.objectId = object->id;
  }
  return reference;
}

void scaleToLastForm(AppState& app, bool components) {
  UiContext& ui = *app.ui;
  const std::int64_t count = selectedCount(app, components);
  const FormReference reference = lastSelectedReference(app, components);
  const bool noReference = emptyBox(reference.box);
  if (count == 0) {
    iconParagraph(ui,
                  components ? "Select the components to scale." : "Select the vectors to scale.",
                  icInfo);
  } else if (noReference) {
    iconParagraph(ui,
                  "Select the vector or component to take the size of last (Shift-click to add "
                  "it).",
                  icInfo);
  } else {
    const JobSetup& job = app.doc->job;
    paragraph(
        ui,
        "The selection's box takes the size of the box of " +
            (reference.name.empty() ? std::string("the object selected last") : reference.name) +
            " (outlined in green): " +
            formatLength(job, reference.box.maxX - reference.box.minX, 2) + " x " +
            formatLength(job, reference.box.maxY - reference.box.minY, 2) + ".",
        true, 0, {});
  }
  label(ui, "Anchor", 0, 0, true, false, {});
  TransformSettings& settings = app.transform;
  BoxAnchor& anchor = components ? settings.componentScaleAnchor : settings.scaleAnchor;
  anchorPicker(app, anchor);
  const FormFooter footer = formFooter(app, "Apply", true, count == 0 || noReference);
  if (footer.actionClicked) {
    // The id is of the form's own kind and stays 0 when the reference is of the other: on the
    // component form a vector leaves componentId at 0.
    const SizeReference size{reference.box,
                             components ? reference.componentId : reference.objectId};
    if (components)
      matchComponentSize(app, size, anchor);
    else
      matchVectorSize(app, size, anchor);
  }
  if (footer.closeClicked) endTool(app);
}

// Apply can be clicked with nothing selected, so the click is checked against hasSelection at the
// end. Close ends the tool and takes precedence over Apply.
bool flipForm(AppState& app, std::string_view title, bool hasSelection) {
  UiContext& ui = *app.ui;
  TransformSettings& settings = app.transform;
  formHeader(app, title, "Flips the selection to make a mirror image of it.");
  if (!hasSelection) iconParagraph(ui, "Select what to mirror first.", icInfo);
  label(ui, "Flip", 0, 0, true, false, {});
  choice(ui, "Left to right", settings.flipDirection, 0);
  choice(ui, "Top to bottom", settings.flipDirection, 1);
  choice(ui, "Both ways", settings.flipDirection, 2);
  label(ui, "About", 0, 0, true, false, {});
  choice(ui, "Centre of the selection", settings.flipAbout, 0);
  choice(ui, "Centre of the material", settings.flipAbout, 1);
  tickBox(ui, "Create a copy", settings.flipCopy);
  const FormFooter footer = formFooter(app, "Apply", true, false);
  if (footer.closeClicked) {
    endTool(app);
    return false;
  }
  return footer.actionClicked && hasSelection;
}

// There is no Apply here: a pad cell or button acts in the frame its click is reported, and the
// footer only closes the form.
void alignForm(AppState& app, bool components) {
  UiContext& ui = *app.ui;
  const double s = ui.scale;
  TransformSettings& settings = app.transform;
  formHeader(app, components ? "Align Components" : "Align Vectors",
             std::string("Lines the selected ") + (components ? "components" : "vectors") +
                 " up with the material, or with the vector or component selected last.");
  comboRow(ui, "Align to", settings.alignTo, {"Material", "Last selected object"}, 2, 90 * s);
  const bool toLast = settings.alignTo == 1;
  const std::int64_t count = selectedCount(app, components);
  FormReference reference;
  if (toLast)
    reference = lastSelectedReference(app, components);
  else
    reference.box = stockRect(app.doc->job);
  const bool disabled = count == 0 || emptyBox(reference.box);
  if (count == 0) {
    iconParagraph(ui,
                  components ? "Select the components to align." : "Select the vectors to align.",
                  icInfo);
  } else if (emptyBox(reference.box)) {
    iconParagraph(
        ui, "Select the vector or component to line up with last (Shift-click to add it).", icInfo);
  } else if (toLast) {
    paragraph(
        ui,
        "The others line up with " +
            (reference.name.empty() ? std::string("the object selected last") : reference.name) +
            " (outlined in green).",
        true, 0, {});
  } else {
    paragraph(ui, "The green outline is what the selection lines up with.", true, 0, {});
  }
  const int cell = alignPad(ui, components ? "modeling-align" : "drawing-align", disabled);
  row(ui, rowPx(ui), {-1, -1});
  const bool centreX = button(ui, "Centre horizontally", bkNormal, icNone, 0, disabled);
  const bool centreY = button(ui, "Centre vertically", bkNormal, icNone, 0, disabled);
  endRow(ui);
  // Lining up with the last object handles each item on its own anyway, so the choice is offered
  // for the material only.
  if (!toLast)
    tickBox(ui, components ? "Each component on its own" : "Each object on its own",
            settings.alignEach);
  // A pad cell keeps its own number and comes before the buttons, which send 9 and 10; -1 means no
  // click in this frame.
  std::int64_t code = cell >= 0 ? cell : centreX ? 9 : centreY ? 10 : -1;
  if (code >= 0 && !disabled) {
    const bool each = toLast || settings.alignEach;
    // The reference must stay where it is, so its id is passed as the one to skip; for the
    // material it is 0.
    const std::int64_t skip = components ? reference.componentId : reference.objectId;
    if (components)
      alignComponents(app, app.componentSelection.ids, code, reference.box, each, skip);
    else
      alignVectors(app, code, reference.box, each, skip);
  }
  if (formFooter(app, "", false, false).closeClicked) endTool(app);
}

}  // namespace torlen
