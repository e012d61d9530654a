/*
 * Draws the form that turns the selected image into closed vectors. Each frame with an image edits
 * the trace settings in place, requests a preview for them, and then shows either the progress of
 * the running trace or the number of vectors found. Without an image the request is still made,
 * but the settings are not drawn and the footer offers just Close.
 */
#include <cmath>
#include <string>

#include "commands/edit/edit.h"
#include "commands/end_tool.h"
#include "commands/toolpaths/toolpath_commands.h"
#include "commands/tools/tool_forms.h"
#include "document/document.h"
#include "imaging/bitmap.h"
#include "imaging/trace/trace.h"
#include "panels/drawing/drawing.h"
#include "panels/form_frame.h"
#include "state/app_state.h"
#include "ui/widgets/widgets.h"

namespace torlen {

namespace {

std::string imageCaption(const DocObject& image) {
  // An image object without a bitmap is captioned 0 x 0 px instead of dereferencing null.
  const std::int64_t w = image.bitmap ? image.bitmap->width : 0;
  const std::int64_t h = image.bitmap ? image.bitmap->height : 0;
  return image.name + "  (" + std::to_string(w) + " x " + std::to_string(h) + " px)";
}

// The bar of the trace in work, or the size of the preview.
void traceProgress(AppState& app) {
  UiContext& ui = *app.ui;
  const TraceImageState& trace = app.traceImage;
  // The finished count is shown as soon as no trace is running; the bar below belongs to a running
  // one.
  if (!traceInFlight(app)) {
    label(ui, "Preview: " + std::to_string(trace.previewCount) + " closed vectors", 0, 0, true,
          false, {});
    return;
  }
  // The worker writes the progress; it is read once in the frame.
  const double fraction = traceFraction(app);
  // Rounded to the nearest whole percent, so a fraction of 0.256 reads 26%. Bar and text use the
  // same reading and cannot disagree.
  const std::string percent = std::to_string(static_cast<int>(std::lround(fraction * 100)));
  progressBar(ui, fraction,
              (trace.applyWhenDone ? "Tracing, then applying " : "Tracing ") + percent + "%");
}

}  // namespace

void traceImageForm(AppState& app) {
  UiContext& ui = *app.ui;
  const double s = ui.scale;
  formHeader(app, "Trace Image",
             "Fits closed vectors to the dark (or light) areas of the selected image.");
  const DocObjectPtr image = selectedImage(app);
  if (!image) {
    // The trace in work, and an Apply waiting for it, go with the image.
    requestTracePreview(app);
    iconParagraph(ui, "Select an image in the 2D view first (File > Import Image, or paste one).",
                  icInfo);
    // The empty label and the missing action leave Close as the one button.
    if (formFooter(app, "", false, false).closeClicked) endTool(app);
    return;
  }
  TraceImageState& trace = app.traceImage;
  TraceOptions& settings = trace.settings;
  label(ui, imageCaption(*image), 0, 0, true, false, {});

  label(ui, "Threshold", 0, 0, false, false, {});
  // Stored as a fraction and shown as a percentage: 0.5 appears as 50. It is written back only
  // when the slider reports a change, so drawing the form does not disturb the stored value
  // through rounding.
  double threshold = settings.threshold * 100;
  if (slider(ui, "trace_th", threshold, 0, 100, 0, true, 0)) settings.threshold = threshold / 100;
  tickBox(ui, "Trace light areas instead of dark", settings.traceLight);
  tickBox(ui, "Smooth jagged pixel edges", settings.smoothEdges);

  row(ui, rowPx(ui), {110 * s, -1});
  label(ui, "Corner fit", 0, 0, false, false, {});
  // The second cell is skipped because the slider gets a full-width line of its own below.
  skipCell(ui);
  endRow(ui);
  slider(ui, "trace_sm", settings.cornerFit, 0.1, 3.0, 0, true, 2);
  label(ui, "Higher values give smoother, simpler vectors (pixels).", 0, 0, true, false, {});
  numberRow(ui, "Ignore specks below", settings.minSpeckArea, 0, 1000000, 1, 0, "px\u00b2",
            140 * s);

  tickBox(ui, "Fit arcs (smaller G-code)", settings.fitArcs);
  tickBox(ui, "Group the traced vectors", trace.groupResult);
  tickBox(ui, "Dim the image to see the traced lines", trace.dimImage);
  tickBox(ui, "Delete the image afterwards", trace.deleteImage);

  // Requested after all the fields, so the preview is asked for with this frame's settings and the
  // progress line reflects that request.
  requestTracePreview(app);
  traceProgress(app);

  const FormFooter footer = formFooter(app, "Apply", true, false);
  // The form closes only if traceImage returns true; otherwise it stays open with its settings.
  if (footer.actionClicked && traceImage(app)) endTool(app);
  if (footer.closeClicked) endTool(app);
}

}  // namespace torlen
