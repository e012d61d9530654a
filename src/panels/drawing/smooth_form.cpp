/*
 * Draws the side-panel form that refits the selected vectors to fewer nodes. The fields write
 * straight into app.curveFit, then the preview is updated from those values, and the readout and
 * the Apply button are drawn from the preview state. That order matters: a readout drawn before
 * the update would describe the settings of an earlier frame.
 */
#include <string>

#include "commands/edit/vectors/vectors.h"
#include "commands/end_tool.h"
#include "document/document.h"
#include "document/units.h"
#include "panels/drawing/drawing.h"
#include "panels/form_frame.h"
#include "state/app_state.h"
#include "state/units/units.h"
#include "ui/widgets/widgets.h"

namespace torlen {

namespace {

// What the preview shows: its work in progress, the notice to select, or its node counts.
void smoothReadout(AppState& app) {
  UiContext& ui = *app.ui;
  const CurveFitState& fit = app.curveFit;
  separator(ui);
  // The pending key is tested first, so work in progress hides the notice and the counts even when
  // previewPaths still holds paths.
  if (!fit.pendingKey.empty()) {
    label(ui, "Working out the preview...", 0, 0, true, false, {});
  } else if (fit.previewPaths.empty()) {
    iconParagraph(ui, "Select the vectors to smooth (groups are smoothed inside).", icInfo);
  } else {
    // One path going from 40 nodes to 12 reads "1 vector: 40 nodes become 12"; the plural form
    // starts at two.
    const std::size_t n = fit.previewPaths.size();
    label(ui,
          std::to_string(n) + (n == 1 ? " vector: " : " vectors: ") +
              std::to_string(fit.nodesBefore) + " nodes become " + std::to_string(fit.nodesAfter),
          0, 0, false, true, {});
    // Lengths are formatted by the document's job, so without a document the number is left blank.
    const std::string change = app.doc ? formatLength(app.doc->job, fit.largestChange, 3) : "";
    label(ui, "  Largest change " + change, 0, 0, true, false, {});
  }
  if (fit.textsSkipped > 0)
    paragraph(ui,
              "  " + std::to_string(fit.textsSkipped) +
                  (fit.textsSkipped == 1 ? " text is" : " texts are") +
                  " left out: use Text to Vectors first.",
              true, smallTextPx(ui), {});
}

}  // namespace

void smoothVectorsForm(AppState& app) {
  UiContext& ui = *app.ui;
  const double column = 110 * ui.scale;
  CurveFitState& fit = app.curveFit;
  CurveFitOptions& options = fit.options;
  formHeader(app, "Smooth Vectors",
             "Refits the selected vectors with as few nodes as it takes: smooth curves, arcs or "
             "lines that stay within the tolerance. Fewer, smoother nodes give smoother toolpaths "
             "and shorter G-code. The green lines show the result.");
  label(ui, "Fit with", 0, 0, false, false, {});
  // The three choices share one integer, which is cast back to the enum once the row is complete.
  std::int64_t mode = options.fit;
  row(ui, rowPx(ui), {-1, -1, -1});
  choice(ui, "Curves", mode, fkCurves);
  choice(ui, "Arcs", mode, fkArcs);
  choice(ui, "Lines", mode, fkLines);
  endRow(ui);
  options.fit = static_cast<FitKind>(mode);
  lengthField(app, "Tolerance", options.tolerance, 0.001, 100, 3, column);
  numberRow(ui, "Smoothing", options.smoothing, 0, 100, 5, 0, "%", column);
  tickBox(ui, "Keep sharp corners", options.keepCorners);
  // Hiding the angle does not reset it; the value is there again when corners are kept.
  if (options.keepCorners)
    numberRow(ui, "Corner angle", options.cornerAngle, 1, 179, 5, 0, "deg", column);
  tickBox(ui, "Replace the selected vectors", fit.replace);

  updateSmoothVectorsPreview(app);
  smoothReadout(app);

  // With no preview paths the footer gets no action, so Apply is absent rather than greyed.
  // Applying does not end the tool here.
  const FormFooter footer = formFooter(app, "Apply", !fit.previewPaths.empty(), false);
  if (footer.actionClicked) smoothVectors(app);
  if (footer.closeClicked) endTool(app);
}

}  // namespace torlen
