/*
 * Draws the forms of the two measuring tools. Both read the points clicked in the 2D view from the
 * shared hover state: one turns them into distances and an angle, the other shows how many are set
 * and edits the settings for the annotation. The dimension form also clears those points when its
 * type is chosen.
 */
#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "commands/end_tool.h"
#include "commands/tools/tool_forms.h"
#include "document/units.h"
#include "panels/drawing/drawing.h"
#include "panels/form_frame.h"
#include "state/app_state.h"
#include "state/units/units.h"
#include "ui/widgets/widgets.h"

namespace torlen {

void measureForm(AppState& app) {
  UiContext& ui = *app.ui;
  formHeader(app, "Measure",
             "Click two points in the 2D view. Hold Shift for the second to keep the line "
             "horizontal, vertical or at 45 degrees. Results appear in the status bar.");
  const std::vector<Vec2>& points = app.hover.drawPoints;
  // Results need exactly two points; with none or one the form shows just its header and footer.
  if (points.size() == 2) {
    const JobSetup& job = app.doc->job;
    // Second point minus first, so the signs tell the direction. From (10, 20) to (40, 60) this
    // gives dX 30, dY 40, distance 50 and angle 53.13°.
    const double dx = points[1].x - points[0].x, dy = points[1].y - points[0].y;
    label(ui, "Distance: " + formatLength(job, std::hypot(dx, dy), 3), 0, 0, false, false, {});
    label(ui, "dX: " + formatLength(job, dx, 3) + "   dY: " + formatLength(job, dy, 3), 0, 0, false,
          false, {});
    // atan2 covers all four quadrants, from -180 to 180 degrees, and needs no special case for a
    // vertical line where dx is 0.
    label(ui, "Angle: " + formatNumber(std::atan2(dy, dx) * 180 / std::numbers::pi, 2) + "°", 0, 0,
          false, false, {});
  }
  if (formFooter(app, "", false, false).closeClicked) endTool(app);
}

void dimensionForm(AppState& app) {
  UiContext& ui = *app.ui;
  const double s = ui.scale;
  DimensionSettings& dim = app.drawTools.dimension;
  dimensionDefaults(dim);
  // Below 0 the tool writes the job's own format; the form offers 0 to 6 and starts at 2.
  if (dim.decimals < 0) dim.decimals = 2;
  formHeader(app, "Dimension",
             "Creates measurement annotations as vectors (lines, arrows and text) grouped "
             "together.");
  std::int64_t kind = dim.kind;
  if (comboRow(ui, "Type", kind,
               {"Length (aligned)", "Height (vertical)", "Width (horizontal)", "Angle", "Note"}, 5,
               100 * s) &&
      kind >= 0 && kind <= 4) {
    dim.kind = static_cast<std::uint8_t>(kind);
    // Points clicked for the former type would mean something else: the first is an end of the
    // measured length for type 0 but the vertex for type 3.
    app.hover.drawPoints.clear();
  }
  lengthField(app, "Text height", dim.textHeight, 0.1, 1000, 2, 100 * s);
  lengthField(app, "Arrow size", dim.arrowSize, 0.1, 1000, 2, 100 * s);
  // The number row edits a double, so the count goes through a copy and is clamped and rounded on
  // the way back: 2.6 is stored as 3.
  double decimals = static_cast<double>(dim.decimals);
  if (numberRow(ui, "Decimals", decimals, 0, 6, 1, 0, {}, 100 * s))
    dim.decimals = std::llround(std::clamp(decimals, 0.0, 6.0));
  if (dim.kind == 4) {
    label(ui, "Note text", 0, 0, false, false, {});
    textField(ui, widgetId(ui, "dimnote"), dim.noteText, nextRect(ui, rowPx(ui), 0));
  }
  // Types 1 and 2, height and width, share the last text because they take the same three clicks.
  const char* hint =
      dim.kind == 0   ? "Click the two points to measure, then a third point to place the "
                        "dimension line."
      : dim.kind == 3 ? "Click the vertex, then a point on each leg (the second sets the arc "
                        "radius)."
      : dim.kind == 4 ? "Click where the note should be placed."
                      : "Click the two points to measure, then a point to place the dimension "
                        "line.";
  paragraph(ui, hint, true, smallTextPx(ui) + 1, {});
  // A note needs one click, every other type three; the total here must agree with the hints
  // above.
  label(ui,
        "Points: " + std::to_string(app.hover.drawPoints.size()) + " of " +
            (dim.kind == 4 ? "1" : "3"),
        0, 0, true, false, {});
  if (formFooter(app, "", false, false).closeClicked) endTool(app);
}

}  // namespace torlen
