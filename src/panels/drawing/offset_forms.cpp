/*
 * Draws the forms for offsetting vectors and for marking avoid areas. Each edits values kept in
 * the application state, so they persist between frames, and hands them to a vector command when
 * its button is clicked. The avoid form first counts the selection, and that count decides its
 * texts and buttons.
 */
#include <algorithm>
#include <cstdint>
#include <string>

#include "commands/edit/vectors/vectors.h"
#include "commands/end_tool.h"
#include "document/selection.h"
#include "panels/drawing/drawing.h"
#include "panels/form_frame.h"
#include "state/app_state.h"
#include "state/units/units.h"
#include "ui/widgets/widgets.h"

namespace torlen {

void offsetVectorsForm(AppState& app) {
  UiContext& ui = *app.ui;
  const double s = ui.scale;
  OffsetSettings& offset = app.offsetForm;
  formHeader(app, "Offset Vectors",
             "Closed vectors offset outwards (+) or inwards (-). Open vectors offset to the right "
             "(+) or left (-) of their direction.");
  lengthField(app, "Distance", offset.distance, -100000, 100000, 3, 100 * s);
  label(ui, "Corners", 0, 0, true, false, {});
  row(ui, rowPx(ui), {-1, -1, -1});
  choice(ui, "Round", offset.corners, 0);
  choice(ui, "Sharp", offset.corners, 1);
  choice(ui, "Bevel", offset.corners, 2);
  endRow(ui);
  // Chosen after the corner row, so the text already follows a choice made in this frame.
  const char* explained =
      offset.corners == 1   ? "Outside corners stay sharp (mitred; very acute ones are bevelled)."
      : offset.corners == 2 ? "Outside corners are cut straight across."
                            : "Outside corners are rounded, as a round tool would leave them.";
  paragraph(ui, explained, true, 0, {});
  tickBox(ui, "Keep original", offset.keepOriginal);
  const FormFooter footer = formFooter(app, "Offset", true, false);
  // The action button is enabled regardless of the selection, so selectionPresent is asked on the
  // click and the offset runs only if it agrees.
  if (footer.actionClicked && selectionPresent(app))
    offsetVectors(app, offset.distance, offset.keepOriginal,
                  std::clamp<std::int64_t>(offset.corners, 0, 2));
  if (footer.closeClicked) endTool(app);
}

void avoidAreaForm(AppState& app) {
  UiContext& ui = *app.ui;
  const double s = ui.scale;
  ToolFormDefaults& avoid = app.toolForms;
  formHeader(app, "Avoid Area",
             "Closed vectors around clamps, screws or anything else the tool must not touch. "
             "Every toolpath keeps out of them. They are drawn red and dashed, and can't be used "
             "for anything else.");
  std::int64_t areas = 0, others = 0;
  // Each selected object lands in exactly one count. Two avoid areas and one plain vector give "3
  // vector(s) selected (2 avoid areas)".
  for (const DocObjectPtr& object : app.doc->objects)
    if (object->selected) ++(object->avoid ? areas : others);
  std::string count = "  " + std::to_string(areas + others) + " vector(s) selected";
  if (areas > 0)
    count += " (" + std::to_string(areas) + (areas == 1 ? " avoid area)" : " avoid areas)");
  label(ui, count, 0, 0, areas + others == 0, false, {});
  if (areas + others == 0)
    paragraph(ui, "Select the closed vectors drawn around the clamps.", true, 0, {});
  lengthField(app, "Tool clearance", avoid.avoidClearance, 0, 1000, 3, 100 * s);
  label(ui, "Rapids", 0, 0, true, false, {});
  // The choice row needs an integer, so the flag is mapped to 0 or 1 and back. It is stored before
  // the paragraph below, which therefore describes the current pick.
  std::int64_t rapids = avoid.avoidPassOver ? 1 : 0;
  row(ui, rowPx(ui), {-1, -1});
  choice(ui, "Go around", rapids, 0);
  choice(ui, "Pass over", rapids, 1);
  endRow(ui);
  avoid.avoidPassOver = rapids == 1;
  paragraph(ui,
            avoid.avoidPassOver ? "Rapids may cross the area at the safe height. Use it for low "
                                  "clamps the safe height clears."
                                : "Rapids go around the area, so clamps taller than the safe "
                                  "height are safe too.",
            true, 0, {});
  // Only a selection made up entirely of avoid areas is offered "Apply"; a mixed or empty one gets
  // "Make Avoid Area". Both labels lead to the same call.
  const bool allAreas = areas >= 1 && others == 0;
  const FormFooter footer = formFooter(app, allAreas ? "Apply" : "Make Avoid Area", true, false);
  // The count is tested first, so the button is not drawn at all without a selected avoid area.
  const bool turnBack = areas > 0 && button(ui, "Turn Back into Vectors");
  // The commands run after all widgets are drawn, so the counts and labels of this frame are not
  // affected by what they change.
  if (footer.actionClicked) makeAvoidAreas(app, avoid.avoidClearance, avoid.avoidPassOver);
  if (turnBack) turnAvoidAreasBack(app);
  if (footer.closeClicked) endTool(app);
}

}  // namespace torlen
