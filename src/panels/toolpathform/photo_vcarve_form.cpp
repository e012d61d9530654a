/*
 * Draws the photo V-carve form, from the image and depths through the tool and line pattern to the
 * picture's tones. The chosen pattern decides which line fields follow. Selected vectors play one
 * of two parts: they are the lines to follow, or, for the other patterns, an optional boundary.
 * Both parts show the same count, which leaves the image out.
 */
#include <string>

#include "document/document.h"
#include "document/selection.h"
#include "panels/toolpathform/form_rows.h"
#include "panels/toolpathform/toolpathform.h"
#include "state/app_state.h"
#include "state/units/units.h"
#include "toolpaths/photovcarve/photo_depths.h"
#include "ui/widgets/widgets.h"

namespace torlen {

namespace {

// The image is selected together with the vectors, so bitmaps are skipped: an image and 3 curves
// give 3. No document gives 0.
std::int64_t selectedVectorCount(const AppState& app) {
  if (!app.doc) return 0;
  std::int64_t count = 0;
  for (const DocObjectPtr& o : selectedObjects(*app.doc)) count += o->kind != okBitmap ? 1 : 0;
  return count;
}

}  // namespace

void photoVCarveFields(AppState& app, const Tool& tool) {
  UiContext& ui = *app.ui;
  ToolpathParams& form = app.toolpathForm;
  PhotoVCarveParams& p = form.photoVCarve;
  const double w = formLabelWidth(ui);
  selectedImageLine(app);
  lengthField(app, "Start depth", p.startDepth, 0, 1000, 3, w);
  lengthField(app, "Max depth", p.maxDepth, 0.01, 1000, 3, w);
  lengthField(app, "Min depth", p.minDepth, 0, 1000, 3, w);
  surfaceOptions(app, false);
  toolSection(app, "V-Bit", form.toolIdx, 1, false);
  // Tests what the tool does before what it is called. A constant width loses the tones and gets
  // the warning; a tool whose width varies without being a V-bit or engraving tool gets only the
  // hint.
  if (!photoWidthVaries(tool, p))
    formWarning(ui,
                "The selected tool cuts the same width at every depth, so the picture shows only "
                "in the depth. Pick a V-bit.",
                icWarning);
  else if (tool.kind != tkVBit && tool.kind != tkEngraving)
    formWarning(ui, "A V-bit gives the crispest tones.", icInfo);
  separator(ui);
  enumCombo(ui, "Lines", p.lines,
            {"Raster", "Hatch", "Wave", "Circles", "Spiral", "Selected vectors"});
  numberRow(ui, "Line spacing", p.spacing, 10, 400, 5, 0, "%", w);
  // The spacing is typed in percent; this turns it into a length for the current tool, after the
  // field so that it follows the typing.
  formNote(ui, "  " + jobLengthText(app, photoLineSpacing(tool, p), 3) + " between lines");
  // Waves count as straight here because their rows also have an angle and a direction to
  // alternate.
  const bool straight = p.lines == plRaster || p.lines == plHatch || p.lines == plWave;
  if (straight) numberRow(ui, "Line angle", p.angle, 0, 360, 15, 1, "°", w);
  if (p.lines == plWave) {
    lengthField(app, "Wave amplitude", p.waveAmplitude, 0, 1000, 2, w);
    lengthField(app, "Wave length", p.waveLength, 0.5, 10000, 2, w);
  }
  if (straight) tickBox(ui, "Bidirectional (alternate the row direction)", p.bidirectional);
  const std::int64_t count = selectedVectorCount(app);
  // The boundary tick is left out for this pattern, as the vectors are already the lines. The text
  // is dimmed while none are selected.
  if (p.lines == plSelectedVectors) {
    (void)label(
        ui, "  " + std::to_string(count) + " vector(s) to follow (Shift-click them with the image)",
        0, 0, count == 0, false, {});
  } else {
    tickBox(ui, "Use selected closed vectors as boundary", p.useBoundary);
    if (p.useBoundary)
      formNote(ui, "  " + std::to_string(count) + " vector(s) selected with the image");
  }
  separator(ui);
  boldLabel(ui, "Picture");
  numberRow(ui, "Brightness", p.brightness, -100, 100, 5, 0, {}, w);
  numberRow(ui, "Contrast", p.contrast, -100, 100, 5, 0, {}, w);
  numberRow(ui, "Gamma", p.gamma, 0.1, 5, 0.1, 2, {}, w);
  numberRow(ui, "Smoothing", p.smoothing, 0, 20, 1, 0, "px", w);
  tickBox(ui, "Auto levels (darkest to black, lightest to white)", p.autoLevels);
  tickBox(ui, "Invert (carve the light areas)", p.invert);
  separator(ui);
  lengthField(app, "Stepover retract", p.retract, 0, 1000, 2, w);
  tickBox(ui, "Lift over light areas", p.liftLight);
}

}  // namespace torlen
