/*
 * Holds the sections that several kinds of the toolpath form share: adaptive clearing, laser
 * focus, model tabs, cuts past the material bottom and open vectors. Each reads the app's state
 * afresh when drawn and shows only what applies to it. The depth warnings are advice and leave the
 * typed values alone; what happens to a cut that is too deep is set by the askCutStop choice. The
 * open vector section is the one that changes the drawing, and only on a click.
 */
#include <algorithm>
#include <cmath>
#include <string>

#include "commands/drawing/drawing.h"
#include "document/document.h"
#include "panels/toolpathform/form_rows.h"
#include "panels/toolpathform/toolpathform.h"
#include "state/app/app.h"
#include "state/app_state.h"
#include "state/stores/stores.h"
#include "state/units/units.h"
#include "toolpaths/inlay/inlay_depths.h"
#include "ui/widgets/widgets.h"

namespace torlen {

namespace {

// The cut depth the spoilboard check reads; false for the kinds it does not check.
bool checkedCutDepth(const ToolpathParams& form, std::int64_t kind, double& depth) {
  // Maps the kind to the field that holds its depth; the names differ, as with the prism, and
  // engraving keeps its depth on the form itself. The default leaves depth untouched, so callers
  // must test the result first. A new kind gets no bottom warning until it has a case here.
  switch (kind) {
    case fkProfile:
      depth = form.profile.cutDepth;
      return true;
    case fkPocket:
      depth = form.pocket.cutDepth;
      return true;
    case fkDrill:
      depth = form.drill.cutDepth;
      return true;
    case fkFluting:
      depth = form.fluting.cutDepth;
      return true;
    case fkThreadMill:
      depth = form.threadMill.cutDepth;
      return true;
    case fkPrism:
      depth = form.prism.depth;
      return true;
    case fkEngrave:
      depth = form.engraveDepth;
      return true;
    default:
      return false;
  }
}

}  // namespace

// Edits the settings of whichever record the caller passes. The angle's lower limit of 0.5° keeps
// the spiral descending.
void adaptiveOptions(AppState& app, AdaptiveSettings& adaptive) {
  UiContext& ui = *app.ui;
  const double labelWidth = formLabelWidth(ui);
  lengthField(app, "Return lift", adaptive.lift, 0, 100, 2, labelWidth);
  numberRow(ui, "Spiral angle", adaptive.helixAngle, 0.5, 45, 1, 1, "°", labelWidth);
  formParagraph(ui,
                "The width of cut stays at the tool's stepover or under. The tool comes down in a "
                "spiral, cuts one way, and finishes with a pass round the walls.");
}

// Explains where Z zero lies, which depends on the tool having a focal length. Another kind of
// tool gets no such note but still gets the surface options.
void laserFocusSection(AppState& app, const Tool& tool) {
  UiContext& ui = *app.ui;
  if (tool.kind == tkLaser) {
    if (tool.focalLength > 0) {
      // Without a document the length is written as for a job that is not in inches.
      const bool jobInches = app.doc && app.doc->job.units == unInches;
      formNote(ui, "  Z zero at the surface: the module runs " +
                       formatLengthAs(tool.focalLength, jobInches, 2) +
                       " above the focus (the tool's focal length).");
    } else {
      formNote(ui,
               "  Z zero at the focus (no focal length set on the tool; set one for a machine "
               "with Z that zeroes on the surface).");
    }
  }
  surfaceOptions(app, false);
  // Read after surfaceOptions, so that any change it makes to project shows in the same draw.
  if (app.toolpathForm.project)
    formParagraph(
        ui,
        "The focus follows the machined surface: the module moves in Z between burns with "
        "the beam off (the post must output Z).");
}

// Shows the tick only if the active sheet has a model tab of its own; tabs on other sheets do not
// count. While hidden, keepTabs keeps its last value.
void keepModelTabsTick(AppState& app) {
  if (!app.doc) return;
  const Document& doc = *app.doc;
  const bool hasTabs =
      std::any_of(doc.modelTabs.begin(), doc.modelTabs.end(),
                  [&](const ModelTab& tab) { return tab.sheet == doc.activeSheet; });
  if (hasTabs) tickBox(*app.ui, "Keep the model tabs", app.toolpathForm.keepTabs);
}

// Two checks stand before the choice, and at most one can warn, since V-carving is not among the
// kinds of checkedCutDepth. Both are left out for projected toolpaths, whose depth is not simply
// measured from the flat top.
void pastMaterialBottomSection(AppState& app) {
  UiContext& ui = *app.ui;
  ToolpathParams& form = app.toolpathForm;
  double depth = 0;
  // checkedCutDepth comes last because it fills depth, which is read only when it returns true.
  // With a depth of 20 in 18 of material, below is 2 and the warning shows; at exactly 18 it does
  // not.
  if (app.doc && !form.project && checkedCutDepth(form, app.dock.activeFeature, depth)) {
    const double below = depth - app.doc->job.thickness;
    if (below > 1e-6)
      formWarning(ui,
                  "The cut goes " + lengthText(below, app) +
                      " below the bottom of the material, into the spoilboard.",
                  icWarning);
  }
  const ToolPtr tool = toolAt(app, form.toolIdx);
  // A V-carve has no fixed depth: it follows from the tool and the widths of the shapes. The limit
  // is worked out only for the two pointed kinds, and the null test must come before the kind is
  // read.
  if (app.doc && !form.project && app.dock.activeFeature == fkVCarve && tool &&
      (tool->kind == tkVBit || tool->kind == tkEngraving)) {
    const VCarveDepth deepest = vCarveDepthLimit(*tool, form.vcarve);
    const double below = deepest.depth - app.doc->job.thickness;
    // A depth without a finite limit gives no figure to print, so it is passed over.
    if (std::isfinite(deepest.depth) && below > 1e-6)
      formWarning(ui,
                  deepest.flat
                      ? "The flat floor is " + lengthText(deepest.depth, app) +
                            " down (the start depth plus the flat depth), " +
                            lengthText(below, app) +
                            " below the bottom of the material, into the spoilboard."
                      : "Wide shapes can take the V-bit down to " + lengthText(deepest.depth, app) +
                            ", " + lengthText(below, app) +
                            " below the bottom of the material. A flat depth keeps "
                            "them in the material.",
                  icWarning);
  }
  // Wider than the form's usual 110 px column, to fit the long label.
  enumCombo(ui, "Past the material bottom", form.askCutStop,
            {"Ask when calculated", "Cut into the spoilboard", "Stop at the bottom"},
            150 * ui.scale);
  // Tested after the combo, so the explanation appears with the choice.
  if (form.askCutStop == sbStop)
    formParagraph(ui,
                  "Every move that would go below the material bottom is raised to it, so the cut "
                  "ends on the bottom face and the spoilboard is never touched.");
}

// Warns of open vectors in the selection and offers to close those that can be. With 3 open and 2
// closable it adds "2 of them can be closed." and the button reads "Close 2 open vectors". If all
// are closable the button says enough and no sentence is added.
void closeOpenVectorsSection(AppState& app) {
  UiContext& ui = *app.ui;
  const OpenVectorCounts counts = countOpenVectors(app);
  const std::int64_t n = counts.open, c = counts.closable;
  if (n <= 0) return;
  std::string text = n == 1 ? std::string("1 selected vector is open and will be skipped.")
                            : std::to_string(n) + " selected vectors are open and will be skipped.";
  if (c == 0)
    text += " A single straight line cannot be closed.";
  else if (c < n)
    text += " " + std::to_string(c) + " of them can be closed.";
  formWarning(ui, text, icWarning);
  // With nothing to close the warning stands alone, without a button.
  if (c <= 0) return;
  if (!button(ui, c == 1 ? std::string("Close open vector")
                         : "Close " + std::to_string(c) + " open vectors"))
    return;
  // The status uses the count the command returns, not the one on the button, so it tells what was
  // really closed.
  const std::int64_t closed = closeSelectedVectors(app);
  showStatus(app, "Closed " + std::to_string(closed) + " vector" + (closed == 1 ? "" : "s") +
                      " with a straight line between the ends");
}

}  // namespace torlen
