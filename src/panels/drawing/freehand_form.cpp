/*
 * Draws the settings form of the freehand tool and reports on the last line drawn. The form edits
 * the shared freehand settings in place, while the drawing itself happens in the 2D view. The
 * counts shown at the bottom are only read here.
 */
#include <cstdint>
#include <string>

#include "commands/end_tool.h"
#include "commands/tools/draw/draw.h"
#include "document/units.h"
#include "geometry/edit/freehand.h"
#include "panels/drawing/drawing.h"
#include "panels/drawing/help_scope.h"
#include "panels/form_frame.h"
#include "state/app_state.h"
#include "ui/widgets/widgets.h"

namespace torlen {

namespace {

// "3 curves" or "1 curve" after ", " when the text has a count already; nothing for 0.
void addFreehandCount(std::string& text, std::int64_t n, const char* one, const char* many) {
  if (n <= 0) return;
  // Chained calls build one list: 3 curves, 0 arcs and 1 line give "3 curves, 1 line", as the zero
  // adds neither text nor comma.
  if (!text.empty()) text += ", ";
  text += std::to_string(n);
  text += n == 1 ? one : many;
}

}  // namespace

void freehandForm(AppState& app) {
  UiContext& ui = *app.ui;
  const double s = ui.scale;
  ensureFreehandSettings(app);
  FreehandSettings& settings = app.drawTools.freehandSettings;
  const FreehandCounts& counts = app.drawTools.lastFreehandCounts;
  FormHelpScope scope(ui, "freehand");
  formHeader(app, "Draw Freehand",
             "Hold the left mouse button and draw: the line follows the pointer and becomes "
             "smooth curves, arcs or lines as you go. The start and end snap. End near the start "
             "to close the shape. Esc while drawing drops the line.");
  label(ui, "Fit with", 0, 0, false, false, {});
  // The choices work on an integer copy, which is cast back after the row; their values 0, 1 and 2
  // must therefore match the FitMode enumerators.
  std::int64_t fit = static_cast<std::int64_t>(settings.fit);
  row(ui, rowPx(ui), {-1, -1, -1});
  choice(ui, "Curves", fit, 0);
  choice(ui, "Arcs", fit, 1);
  choice(ui, "Lines", fit, 2);
  endRow(ui);
  settings.fit = static_cast<FitMode>(fit);
  numberRow(ui, "Smoothness", settings.smoothing, 0, 100, 5, 0, "%", 110 * s);
  const double zoom = app.view.view2D.zoom;
  // The tolerance scales with the inverse of the zoom: a factor of 2 at zoom 4 gives 2 * 0.25 =
  // 0.5. Below 1e-9 a fixed value near 1e9 stands in, so a zoom of 0 never divides.
  const double perPixel = zoom < 1e-9 ? 999999999.9999999 : 1 / zoom;
  const double tolerance = freehandToleranceFactor(settings) * perPixel;
  label(ui,
        "  Follows the line within " + formatLength(app.doc->job, tolerance, 2) + " at this zoom",
        0, 0, true, false, {});
  tickBox(ui, "Keep sharp corners", settings.keepCorners);
  if (settings.keepCorners)
    numberRow(ui, "Corner angle", settings.cornerAngle, 1, 179, 5, 0, "deg", 110 * s);
  tickBox(ui, "Close the shape when the ends meet", settings.closeShape);
  if (counts.points > 0) {
    separator(ui);
    std::string made;
    addFreehandCount(made, counts.curves, " curve", " curves");
    addFreehandCount(made, counts.arcs, " arc", " arcs");
    addFreehandCount(made, counts.lines, " line", " lines");
    label(ui, "Last line: " + made, 0, 0, false, true, {});
    label(ui, "  from " + std::to_string(counts.points) + " pointer positions", 0, 0, true, false,
          {});
  }
  // The footer has no action button, since lines are made by drawing; closing is handled last,
  // after the form is complete.
  if (formFooter(app, "", false, false).closeClicked) endTool(app);
}

}  // namespace torlen
